/*
 * Builds the XML request that starts a detection task and turns a reply into either a progress
 * line or a line of findings. A finished reply is walked once from front to back: the system
 * elements, the expander, then each disk. Each lookup continues after the last element found, so
 * the order of the reads and of the tables is part of the logic. All the readers share one
 * CFindingReader, which appends to the result's line and remembers whether anything was noted;
 * that flag alone decides if the device is reported as sound.
 */
#include "pages/detect_result.h"

#include <cctype>
#include <iterator>
#include <string_view>

#include "pages/scan_texts.h"
#include "xml/xml_document.h"

namespace {

namespace t = scan_texts;

// The decimal number at the start of a text, 0 without one; a value past int's range stops
// growing instead of overflowing.
int LeadingNumber(const std::string& text) {
  // Leading blanks and one sign are accepted and reading stops at the first other character: "
  // 42%" gives 42, "abc" gives 0.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (value < 1000000000LL) value = value * 10 + (text[i] - '0');
  }
  return static_cast<int>(negative ? -value : value);
}

// Reads the elements of one level in their order; a missing one reads as the empty text.
class CFindingReader {
 public:
  CFindingReader(CXmlDocument& doc, std::string& line) : m_doc(doc), m_line(line) {}

  // Moves the document's position when the element is found. present tells a missing element from
  // an empty one, since both return the empty text.
  std::string Read(const char* name, bool* present = nullptr) {
    const bool found = m_doc.FindElement(name);
    if (present) *present = found;
    return found ? m_doc.GetElementText() : std::string();
  }
  // Any call counts as a finding, whatever the text, so nothing merely informative may be added
  // through it.
  void Note(const std::string& text) {
    m_line += text;
    m_found = true;
  }
  bool Found() const { return m_found; }

 private:
  CXmlDocument& m_doc;
  std::string& m_line;
  bool m_found = false;
};

// The frequency is a finding unless it reads exactly "normal", so a missing element is reported
// too. The table's elements are the other way round: only "abnormal" counts, and a missing one
// passes silently.
void ReadSystemElements(CFindingReader& r) {
  const std::string frequency = r.Read("cpuFrequecyStatus");
  if (frequency != "normal") r.Note(t::kCpuFrequency + frequency + t::kFindingEnd);
  struct SAbnormal {
    const char* element;
    const char* text;
  };
  static constexpr SAbnormal kSystem[] = {
      {"cpuTestStatus", t::kCpuTest},         {"cpuLinkStatus", t::kCpuLink},
      {"systemCardLinkStatus", t::kSystemCardLink}, {"HBAStatus", t::kHba},
      {"factoryCheckStatus", t::kFactoryCheck},
  };
  for (const SAbnormal& s : kSystem) {
    if (r.Read(s.element) == "abnormal") r.Note(s.text);
  }
}

// A reply without this element is passed over. Entering and leaving must stay paired, or the disks
// would be searched for on the wrong level.
void ReadExpander(CXmlDocument& doc, CFindingReader& r) {
  if (!doc.FindElement("ExpanderStatus")) return;
  doc.EnterElement();
  struct SExpander {
    const char* element;
    const char* faultValue;
    const char* text;
  };
  static constexpr SExpander kExpander[] = {
      {"dismatchDiskVersion", "true", t::kDiskVersion},
      {"dismatchDoubleControlerVersion", "true", t::kDoubleController},
      {"dismatchImageInformation", "true", t::kImageInformation},
      {"sasAddressBurnStatus", "abnormal", t::kSasAddress},
  };
  for (const SExpander& e : kExpander) {
    if (r.Read(e.element) == e.faultValue) r.Note(e.text);
  }
  doc.LeaveElement();
}

// One disk: its identification goes in front of its first finding only.
void ReadDisk(CXmlDocument& doc, CFindingReader& r) {
  doc.EnterElement();
  // One lookup after the other: each continues after the last one found.
  std::string id = r.Read("diskID") + " ";
  id += r.Read("serialNum") + " ";
  id += r.Read("location") + " ";
  // Read here but judged further down: the lookups have to follow the order of the document, and
  // the flags are still to come.
  const std::string health = r.Read("health");
  const std::string remap = r.Read("remapSectorNum");
  // Only moves the position past this element. It is not entered, so the flags are read from the
  // disk's own level.
  doc.FindElement("FirmwareInformation");
  struct SFlag {
    const char* element;
    const char* text;
  };
  static constexpr SFlag kFlags[] = {
      {"isBad", t::kIsBad},     {"isDanger", t::kIsDanger}, {"isLinkError", t::kIsLinkError},
      {"isError", t::kIsError}, {"isNCQError", t::kIsNcqError}, {"isRateDismatch", t::kIsRateMismatch},
  };
  bool present[std::size(kFlags)] = {};
  std::string values[std::size(kFlags)];
  for (size_t k = 0; k < std::size(kFlags); ++k) values[k] = r.Read(kFlags[k].element, &present[k]);

  // A disk with health "95" and isBad "true" gives its identification, the health text and the
  // isBad text; a disk without findings adds nothing to the line.
  bool identified = false;
  auto note = [&](const std::string& text) {
    if (!identified) r.Note(id);
    identified = true;
    r.Note(text);
  };
  // A missing health or remap count reads as empty text and so becomes a finding.
  if (health != "100") note(t::kHealth + health + t::kFindingEnd);
  if (remap != "0") note(t::kRemapSectors + remap + t::kFindingEnd);
  for (size_t k = 0; k < std::size(kFlags); ++k) {
    // A missing flag is no finding, but one that is present with anything other than "false" is,
    // even when empty.
    if (present[k] && values[k] != "false") note(kFlags[k].text);
  }
  doc.LeaveElement();
}

}  // namespace

std::string FormatDetectBody(int taskId, const std::string& type, const std::string& schemaHost) {
  return "<SystemDetect version=\"2.0\" xmlns=\"" + schemaHost + t::kSchemaPath + "\">\r\n<taskID>" +
         std::to_string(taskId) + "</taskID>\r\n<type>" + type + "</type>\r\n</SystemDetect>\r\n";
}

SDetectReading ReadDetectResult(const std::string& ip, const char* reply, bool cut) {
  SDetectReading out;
  out.answered = true;
  CXmlDocument doc;
  // A null reply is parsed as empty text: no progress is found, it stays 0, and the reading comes
  // back unfinished.
  doc.ParseText(reply ? reply : "");
  doc.ResetPosition();
  if (doc.FindElement("SystemResult")) doc.EnterElement();
  if (doc.FindElement("progress")) out.progress = LeadingNumber(doc.GetElementText());
  if (out.progress != 100) {
    out.line = ip + t::kProgress + doc.GetElementText();
    if (cut) out.line += t::kReplyCut;
    return out;
  }
  out.finished = true;
  if (doc.FindElement("SystemInfo")) doc.EnterElement();
  out.line = ip + ":";
  CFindingReader r(doc, out.line);
  ReadSystemElements(r);
  ReadExpander(doc, r);
  while (doc.FindElement("DiskStatus")) ReadDisk(doc, r);
  doc.LeaveElement();
  doc.LeaveElement();
  // Must come before sound is worked out: the note itself marks the reading as having a finding.
  if (cut) r.Note(t::kReplyCut);
  out.sound = !r.Found();
  out.line += out.sound ? t::kSound : "\n";
  return out;
}
