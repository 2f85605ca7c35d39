#include "small_docs.h"

#include <cstdint>
#include <cstdio>

namespace bench {
namespace {

// A fixed sequence on every machine (the standard distributions are not).
class CSequence {
 public:
  explicit CSequence(uint64_t seed) : m_state(seed) {}
  uint32_t Next() {
    m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(m_state >> 33);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint64_t m_state;
};

const char* const kWords[] = {"device",  "storage", "volume", "network", "status", "array", "disk",
                              "channel", "record",  "user",   "group",   "share",  "alarm", "policy"};
const char* const kColours[] = {"#2e3436", "#4e9a06", "#cc0000", "#3465a4", "#f57900", "#ffffff", "#555753"};

const char* Word(CSequence& r) { return kWords[r.Below(14)]; }

// printf into the end of a string.
template <class... A>
void Add(std::string& s, const char* format, A... args) {
  char line[512];
  const int n = std::snprintf(line, sizeof line, format, args...);
  if (n > 0) s.append(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

std::string Svg(CSequence& r, size_t size) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<!-- Created with a vector editor -->\n"
      "<svg xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:cc=\"http://creativecommons.org/ns#\"\n"
      "   xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:svg=\"http://www.w3.org/2000/svg\"\n"
      "   xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n"
      "   width=\"48\" height=\"48\" viewBox=\"0 0 48 48\" version=\"1.1\" id=\"svg2\">\n"
      "  <metadata id=\"metadata4\">\n    <rdf:RDF>\n      <cc:Work rdf:about=\"\">\n"
      "        <dc:format>image/svg+xml</dc:format>\n"
      "        <dc:type rdf:resource=\"http://purl.org/dc/dcmitype/StillImage\" />\n"
      "        <dc:title>icon</dc:title>\n      </cc:Work>\n    </rdf:RDF>\n  </metadata>\n  <defs id=\"defs6\">\n";
  for (int i = 0; i < 2; ++i) {
    Add(s, "    <linearGradient id=\"linearGradient%d\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"48\" gradientUnits=\"userSpaceOnUse\">\n",
        3000 + i, r.Below(48), r.Below(48), r.Below(48));
    Add(s, "      <stop style=\"stop-color:%s;stop-opacity:1\" offset=\"0\" id=\"stop%d\" />\n", kColours[r.Below(7)],
        4000 + 2 * i);
    Add(s, "      <stop style=\"stop-color:%s;stop-opacity:0\" offset=\"1\" id=\"stop%d\" />\n", kColours[r.Below(7)],
        4001 + 2 * i);
    s += "    </linearGradient>\n";
  }
  s += "  </defs>\n  <g id=\"layer1\" transform=\"translate(0,-1004.3622)\">\n";
  for (int i = 0; s.size() + 40 < size; ++i) {
    if (i % 5 == 4) Add(s, "    <g id=\"g%d\" style=\"opacity:0.%d\">\n", 5000 + i, 1 + r.Below(9));
    Add(s, "    <path style=\"fill:%s;fill-opacity:1;stroke:%s;stroke-width:%d;stroke-linecap:round\" d=\"m %d.5,%d.5 c %d,-%d %d,%d %d,%d l -%d,%d z\"\n"
           "       id=\"path%d\" />\n",
        kColours[r.Below(7)], kColours[r.Below(7)], 1 + r.Below(3), r.Below(48), r.Below(48), r.Below(20), r.Below(20),
        r.Below(20), r.Below(20), r.Below(20), r.Below(20), r.Below(20), r.Below(20), 6000 + i);
    if (i % 7 == 3)
      Add(s, "    <rect y=\"%d\" x=\"%d\" height=\"%d\" width=\"%d\" id=\"rect%d\" style=\"fill:url(#linearGradient3000)\" />\n",
          r.Below(48), r.Below(48), 1 + r.Below(20), 1 + r.Below(20), 7000 + i);
    if (i % 5 == 4) s += "    </g>\n";
  }
  s += "  </g>\n</svg>\n";
  return s;
}

std::string Schema(CSequence& r, size_t size) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- Schema of the service configuration. -->\n"
      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns=\"urn:example:service:1\"\n"
      "           targetNamespace=\"urn:example:service:1\" elementFormDefault=\"qualified\" version=\"1.0\">\n";
  for (int i = 0; s.size() + 20 < size; ++i) {
    const char* w = Word(r);
    Add(s, "  <xs:complexType name=\"%sType%d\">\n    <xs:annotation>\n      <xs:documentation xml:lang=\"en\">\n"
           "        The %s settings of one %s; values outside the range are refused &amp; logged.\n"
           "      </xs:documentation>\n    </xs:annotation>\n    <xs:sequence>\n",
        w, i, w, Word(r));
    for (int j = 0, n = 2 + r.Below(4); j < n; ++j)
      Add(s, "      <xs:element name=\"%s%d\" type=\"xs:%s\" minOccurs=\"0\" maxOccurs=\"%s\"/>\n", Word(r), j,
          r.Below(2) ? "string" : "unsignedInt", r.Below(2) ? "1" : "unbounded");
    Add(s, "    </xs:sequence>\n    <xs:attribute name=\"id\" type=\"xs:ID\" use=\"required\"/>\n  </xs:complexType>\n");
    if (i % 3 == 2) {
      Add(s, "  <xs:simpleType name=\"%sKind%d\">\n    <xs:restriction base=\"xs:token\">\n", w, i);
      for (int j = 0; j < 3; ++j) Add(s, "      <xs:enumeration value=\"%s\"/>\n", Word(r));
      s += "    </xs:restriction>\n  </xs:simpleType>\n";
    }
  }
  s += "</xs:schema>\n";
  return s;
}

std::string DesignerForm(CSequence& r, size_t size) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n <class>SettingsDialog</class>\n"
      " <widget class=\"QDialog\" name=\"SettingsDialog\">\n  <property name=\"geometry\">\n   <rect>\n"
      "    <x>0</x>\n    <y>0</y>\n    <width>640</width>\n    <height>480</height>\n   </rect>\n  </property>\n"
      "  <property name=\"windowTitle\">\n   <string>Settings</string>\n  </property>\n"
      "  <layout class=\"QVBoxLayout\" name=\"verticalLayout\">\n";
  for (int i = 0; s.size() + 200 < size; ++i) {
    const char* w = Word(r);
    Add(s, "   <item>\n    <widget class=\"%s\" name=\"%s_%d\">\n", r.Below(2) ? "QPushButton" : "QCheckBox", w, i);
    Add(s, "     <property name=\"text\">\n      <string>&amp;%s %d</string>\n     </property>\n", w, i);
    if (r.Below(2))
      Add(s, "     <property name=\"toolTip\">\n      <string notr=\"true\">Changes the %s &lt;%s&gt;</string>\n"
             "     </property>\n",
          w, Word(r));
    s += "    </widget>\n   </item>\n";
  }
  s += "  </layout>\n </widget>\n <resources/>\n <connections>\n  <connection>\n   <sender>buttonBox</sender>\n"
       "   <signal>accepted()</signal>\n   <receiver>SettingsDialog</receiver>\n   <slot>accept()</slot>\n"
       "   <hints>\n    <hint type=\"sourcelabel\">\n     <x>248</x>\n     <y>254</y>\n    </hint>\n   </hints>\n"
       "  </connection>\n </connections>\n</ui>\n";
  return s;
}

std::string Configuration(CSequence& r, size_t size) {
  std::string s =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<!-- This configuration file controls the services of the system bus.\n"
      "     Add a file of your own in the local folder to change it; do not edit this one. -->\n"
      "<busconfig xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n";
  for (int i = 0; s.size() + 200 < size; ++i) {
    const char* w = Word(r);
    Add(s, "  <!-- Only the %s service may own its name (rule %d) -->\n", w, i);
    Add(s, "  <policy %s=\"%s\">\n", r.Below(2) ? "user" : "group", r.Below(2) ? "root" : w);
    Add(s, "    <allow own=\"org.example.%s%d\"/>\n", w, i);
    for (int j = 0, n = 1 + r.Below(3); j < n; ++j)
      Add(s, "    <allow send_destination=\"org.example.%s%d\"\n           send_interface=\"org.example.%s.%s\"/>\n", w,
          i, Word(r), Word(r));
    s += "  </policy>\n";
    if (i % 4 == 1)
      Add(s, "  <description>Members of <b>%s</b> may read the %s; see <a href=\"man:%s(8)\">the manual</a>.</description>\n",
          Word(r), w, w);
    if (i % 6 == 5) Add(s, "  <xi:include href=\"%s.conf\"><![CDATA[<fallback>%s</fallback>]]></xi:include>\n", w, w);
  }
  s += "  <limit name=\"max_message_size\">33554432</limit>\n</busconfig>\n";
  return s;
}

}  // namespace

std::vector<std::string> SmallDocuments(int count) {
  CSequence r(20261230);
  std::vector<std::string> docs;
  docs.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const size_t size = 1024 + static_cast<size_t>(r.Below(15 * 1024));
    switch (i % 4) {
      case 0: docs.push_back(Svg(r, size)); break;
      case 1: docs.push_back(Schema(r, size)); break;
      case 2: docs.push_back(DesignerForm(r, size)); break;
      default: docs.push_back(Configuration(r, size)); break;
    }
  }
  return docs;
}

}  // namespace bench
