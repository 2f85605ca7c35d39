// Encoding names and the code pages they stand for, and the encoding a markup text declares.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "text/codepage.h"
#include "xml/xml_document.h"
#include "xml/xml_node.h"

namespace {

// Maps encoding names to Windows code page numbers and finds the name that a markup text declares
// for itself. EncodingFromDeclaration walks the nodes from the start, looking for an XML
// declaration or an HTML meta tag, and returns a name, not a number. CodePageFromName turns a name
// into a number by binary search in kPageNames, and CodePagesDiffer compares two names through it.
// In these numbers 0 stands for the ANSI code page and -1 for an unknown name, so callers must
// handle both before using the result as a page.
struct NamedPage {
  std::string_view name;  // lower case
  int32_t cp;
};

// The names and aliases Windows associates with its code pages, sorted by name.
constexpr NamedPage kPageNames[] = {
    {"_iso-2022-jp", 50221}, {"_iso-2022-jp$sio", 50222}, {"ansi_x3.4-1968", 20127}, {"ansi_x3.4-1986", 20127},
    {"arabic", 28596}, {"ascii", 20127}, {"asmo-708", 708}, {"big5", 950}, {"big5-hkscs", 950},
    {"ccsid00858", 858}, {"ccsid00924", 20924}, {"ccsid01140", 1140}, {"ccsid01141", 1141},
    {"ccsid01142", 1142}, {"ccsid01143", 1143}, {"ccsid01144", 1144}, {"ccsid01145", 1145},
    {"ccsid01146", 1146}, {"ccsid01147", 1147}, {"ccsid01148", 1148}, {"ccsid01149", 1149}, {"chinese", 936},
    {"cn-big5", 950}, {"cn-gb", 936}, {"cp00858", 858}, {"cp00924", 20924}, {"cp01140", 1140},
    {"cp01141", 1141}, {"cp01142", 1142}, {"cp01143", 1143}, {"cp01144", 1144}, {"cp01145", 1145},
    {"cp01146", 1146}, {"cp01147", 1147}, {"cp01148", 1148}, {"cp01149", 1149}, {"cp037", 37},
    {"cp1025", 21025}, {"cp1026", 1026}, {"cp1256", 1256}, {"cp273", 20273}, {"cp278", 20278}, {"cp280", 20280},
    {"cp284", 20284}, {"cp285", 20285}, {"cp290", 20290}, {"cp297", 20297}, {"cp367", 20127}, {"cp420", 20420},
    {"cp423", 20423}, {"cp424", 20424}, {"cp437", 437}, {"cp500", 500}, {"cp819", 28591}, {"cp850", 850},
    {"cp852", 852}, {"cp855", 855}, {"cp857", 857}, {"cp858", 858}, {"cp860", 860}, {"cp861", 861},
    {"cp862", 862}, {"cp863", 863}, {"cp864", 864}, {"cp865", 865}, {"cp866", 866}, {"cp869", 869},
    {"cp870", 870}, {"cp871", 20871}, {"cp875", 875}, {"cp880", 20880}, {"cp905", 20905}, {"cp936", 936},
    {"csascii", 20127}, {"csbig5", 950}, {"cseuckr", 51949}, {"cseucpkdfmtjapanese", 20932}, {"csgb2312", 936},
    {"csgb231280", 936}, {"csibm037", 37}, {"csibm1026", 1026}, {"csibm273", 20273}, {"csibm277", 20277},
    {"csibm278", 20278}, {"csibm280", 20280}, {"csibm284", 20284}, {"csibm285", 20285}, {"csibm290", 20290},
    {"csibm297", 20297}, {"csibm420", 20420}, {"csibm423", 20423}, {"csibm424", 20424}, {"csibm500", 500},
    {"csibm870", 870}, {"csibm871", 20871}, {"csibm880", 20880}, {"csibm905", 20905}, {"csibmthai", 20838},
    {"csiso2022jp", 50221}, {"csiso2022kr", 50225}, {"csiso58gb231280", 936}, {"csisolatin1", 28591},
    {"csisolatin2", 28592}, {"csisolatin3", 28593}, {"csisolatin4", 28594}, {"csisolatin5", 28599},
    {"csisolatin9", 28605}, {"csisolatinarabic", 28596}, {"csisolatincyrillic", 28595},
    {"csisolatingreek", 28597}, {"csisolatinhebrew", 28598}, {"cskoi8r", 20866}, {"csksc56011987", 949},
    {"cspc8codepage437", 437}, {"csshiftjis", 932}, {"csunicode11utf7", 65000}, {"cswindows31j", 932},
    {"cyrillic", 28595}, {"din_66003", 20106}, {"dos-720", 720}, {"dos-862", 862}, {"dos-874", 874},
    {"ebcdic-cp-ar1", 20420}, {"ebcdic-cp-be", 500}, {"ebcdic-cp-ca", 37}, {"ebcdic-cp-ch", 500},
    {"ebcdic-cp-dk", 20277}, {"ebcdic-cp-es", 20284}, {"ebcdic-cp-fi", 20278}, {"ebcdic-cp-fr", 20297},
    {"ebcdic-cp-gb", 20285}, {"ebcdic-cp-gr", 20423}, {"ebcdic-cp-he", 20424}, {"ebcdic-cp-is", 20871},
    {"ebcdic-cp-it", 20280}, {"ebcdic-cp-nl", 37}, {"ebcdic-cp-no", 20277}, {"ebcdic-cp-roece", 870},
    {"ebcdic-cp-se", 20278}, {"ebcdic-cp-tr", 20905}, {"ebcdic-cp-us", 37}, {"ebcdic-cp-wt", 37},
    {"ebcdic-cp-yu", 870}, {"ebcdic-cyrillic", 20880}, {"ebcdic-de-273+euro", 1141},
    {"ebcdic-dk-277+euro", 1142}, {"ebcdic-es-284+euro", 1145}, {"ebcdic-fi-278+euro", 1143},
    {"ebcdic-fr-297+euro", 1147}, {"ebcdic-gb-285+euro", 1146}, {"ebcdic-international-500+euro", 1148},
    {"ebcdic-is-871+euro", 1149}, {"ebcdic-it-280+euro", 1144}, {"ebcdic-jp-kana", 20290},
    {"ebcdic-latin9--euro", 20924}, {"ebcdic-no-277+euro", 1142}, {"ebcdic-se-278+euro", 1143},
    {"ebcdic-us-37+euro", 1140}, {"ecma-114", 28596}, {"ecma-118", 28597}, {"elot_928", 28597},
    {"euc-cn", 51936}, {"euc-jp", 20932}, {"euc-kr", 51949},
    {"extended_unix_code_packed_format_for_japanese", 20932}, {"gb18030", 54936}, {"gb2312", 936},
    {"gb2312-80", 936}, {"gb231280", 936}, {"gb_2312-80", 936}, {"gbk", 936}, {"german", 20106},
    {"greek", 28597}, {"greek8", 28597}, {"hebrew", 28598}, {"hz-gb-2312", 52936}, {"ibm-thai", 20838},
    {"ibm00858", 858}, {"ibm00924", 20924}, {"ibm01047", 1047}, {"ibm01140", 1140}, {"ibm01141", 1141},
    {"ibm01142", 1142}, {"ibm01143", 1143}, {"ibm01144", 1144}, {"ibm01145", 1145}, {"ibm01146", 1146},
    {"ibm01147", 1147}, {"ibm01148", 1148}, {"ibm01149", 1149}, {"ibm037", 37}, {"ibm1026", 1026},
    {"ibm273", 20273}, {"ibm277", 20277}, {"ibm278", 20278}, {"ibm280", 20280}, {"ibm284", 20284},
    {"ibm285", 20285}, {"ibm290", 20290}, {"ibm297", 20297}, {"ibm367", 20127}, {"ibm420", 20420},
    {"ibm423", 20423}, {"ibm424", 20424}, {"ibm437", 437}, {"ibm500", 500}, {"ibm737", 737}, {"ibm775", 775},
    {"ibm819", 28591}, {"ibm850", 850}, {"ibm852", 852}, {"ibm855", 855}, {"ibm857", 857}, {"ibm860", 860},
    {"ibm861", 861}, {"ibm862", 862}, {"ibm863", 863}, {"ibm864", 864}, {"ibm865", 865}, {"ibm866", 866},
    {"ibm869", 869}, {"ibm870", 870}, {"ibm871", 20871}, {"ibm880", 20880}, {"ibm905", 20905}, {"irv", 20105},
    {"iso-2022-jp", 50220}, {"iso-2022-kr", 50225}, {"iso-2022-kr-7", 51949}, {"iso-2022-kr-7bit", 51949},
    {"iso-2022-kr-8", 51949}, {"iso-2022-kr-8bit", 51949}, {"iso-8859-1", 28591}, {"iso-8859-11", 874},
    {"iso-8859-13", 28603}, {"iso-8859-15", 28605}, {"iso-8859-2", 28592}, {"iso-8859-3", 28593},
    {"iso-8859-4", 28594}, {"iso-8859-5", 28595}, {"iso-8859-6", 28596}, {"iso-8859-7", 28597},
    {"iso-8859-8", 28598}, {"iso-8859-8-i", 38598}, {"iso-8859-9", 28599}, {"iso-ir-100", 28591},
    {"iso-ir-101", 28592}, {"iso-ir-109", 28593}, {"iso-ir-110", 28594}, {"iso-ir-126", 28597},
    {"iso-ir-127", 28596}, {"iso-ir-138", 28598}, {"iso-ir-144", 28595}, {"iso-ir-148", 28599},
    {"iso-ir-149", 949}, {"iso-ir-58", 936}, {"iso-ir-6", 20127}, {"iso646-us", 20127}, {"iso8859-1", 28591},
    {"iso8859-2", 28592}, {"iso_646.irv:1991", 20127}, {"iso_8859-1", 28591}, {"iso_8859-15", 28605},
    {"iso_8859-1:1987", 28591}, {"iso_8859-2", 28592}, {"iso_8859-2:1987", 28592}, {"iso_8859-3", 28593},
    {"iso_8859-3:1988", 28593}, {"iso_8859-4", 28594}, {"iso_8859-4:1988", 28594}, {"iso_8859-5", 28595},
    {"iso_8859-5:1988", 28595}, {"iso_8859-6", 28596}, {"iso_8859-6:1987", 28596}, {"iso_8859-7", 28597},
    {"iso_8859-7:1987", 28597}, {"iso_8859-8", 28598}, {"iso_8859-8:1988", 28598}, {"iso_8859-9", 28599},
    {"iso_8859-9:1989", 28599}, {"johab", 1361}, {"koi", 20866}, {"koi8", 20866}, {"koi8-r", 20866},
    {"koi8-ru", 21866}, {"koi8-u", 21866}, {"koi8r", 20866}, {"korean", 949}, {"ks-c-5601", 949},
    {"ks-c5601", 949}, {"ks_c_5601", 949}, {"ks_c_5601-1987", 949}, {"ks_c_5601-1989", 949},
    {"ks_c_5601_1987", 949}, {"ksc5601", 949}, {"ksc_5601", 949}, {"l1", 28591}, {"l2", 28592}, {"l3", 28593},
    {"l4", 28594}, {"l5", 28599}, {"l9", 28605}, {"latin1", 28591}, {"latin2", 28592}, {"latin3", 28593},
    {"latin4", 28594}, {"latin5", 28599}, {"latin9", 28605}, {"logical", 38598}, {"macintosh", 10000},
    {"ms_kanji", 932}, {"norwegian", 20108}, {"ns_4551-1", 20108}, {"pc-multilingual-850+euro", 858},
    {"sen_850200_b", 20107}, {"shift-jis", 932}, {"shift_jis", 932}, {"sjis", 932}, {"swedish", 20107},
    {"tis-620", 874}, {"ucs-2", 1200}, {"unicode", 1200}, {"unicode-1-1-utf-7", 65000},
    {"unicode-1-1-utf-8", 65001}, {"unicode-2-0-utf-7", 65000}, {"unicode-2-0-utf-8", 65001},
    {"unicodefffe", 1201}, {"us", 20127}, {"us-ascii", 20127}, {"utf-16", 1200}, {"utf-16be", 1201},
    {"utf-16le", 1200}, {"utf-32", 12000}, {"utf-32be", 12001}, {"utf-32le", 12000}, {"utf-7", 65000},
    {"utf-8", 65001}, {"utf32", 12000}, {"utf8", 65001}, {"visual", 28598}, {"windows-1250", 1250},
    {"windows-1251", 1251}, {"windows-1252", 1252}, {"windows-1253", 1253}, {"windows-1254", 1254},
    {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258},
    {"windows-874", 874}, {"x-ansi", 1252}, {"x-chinese-cns", 20000}, {"x-chinese-eten", 20002},
    {"x-chinese_cns", 20000}, {"x-chinese_eten", 20002}, {"x-cp1250", 1250}, {"x-cp1251", 1251},
    {"x-cp20001", 20001}, {"x-cp20003", 20003}, {"x-cp20004", 20004}, {"x-cp20005", 20005},
    {"x-cp20261", 20261}, {"x-cp20269", 20269}, {"x-cp20936", 20936}, {"x-cp20949", 20949},
    {"x-cp50227", 50227}, {"x-ebcdic-koreanextended", 20833}, {"x-euc", 20932}, {"x-euc-cn", 51936},
    {"x-euc-jp", 20932}, {"x-europa", 29001}, {"x-ia5", 20105}, {"x-ia5-german", 20106},
    {"x-ia5-norwegian", 20108}, {"x-ia5-swedish", 20107}, {"x-iscii-as", 57006}, {"x-iscii-be", 57003},
    {"x-iscii-de", 57002}, {"x-iscii-gu", 57010}, {"x-iscii-ka", 57008}, {"x-iscii-ma", 57009},
    {"x-iscii-or", 57007}, {"x-iscii-pa", 57011}, {"x-iscii-ta", 57004}, {"x-iscii-te", 57005},
    {"x-mac-arabic", 10004}, {"x-mac-ce", 10029}, {"x-mac-chinesesimp", 10008}, {"x-mac-chinesetrad", 10002},
    {"x-mac-croatian", 10082}, {"x-mac-cyrillic", 10007}, {"x-mac-greek", 10006}, {"x-mac-hebrew", 10005},
    {"x-mac-icelandic", 10079}, {"x-mac-japanese", 10001}, {"x-mac-korean", 10003}, {"x-mac-romanian", 10010},
    {"x-mac-thai", 10021}, {"x-mac-turkish", 10081}, {"x-mac-ukrainian", 10017}, {"x-ms-cp932", 932},
    {"x-sjis", 932}, {"x-unicode-1-1-utf-7", 65000}, {"x-unicode-1-1-utf-8", 65001},
    {"x-unicode-2-0-utf-7", 65000}, {"x-unicode-2-0-utf-8", 65001}, {"x-x-big5", 950},
};

// Each name must be strictly below its successor, so a duplicate fails the build as well as a
// misplaced entry; the binary search depends on this order. Names compare byte by byte, which puts
// '-' before digits and digits before '_': iso-8859-1, iso8859-1, iso_8859-1. Upper case is not
// checked here, yet a key containing it could never be found, since CodePageFromName lowers what
// it looks up.
constexpr bool Sorted() {
  for (size_t i = 1; i < std::size(kPageNames); ++i)
    if (!(kPageNames[i - 1].name < kPageNames[i].name)) return false;
  return true;
}
static_assert(Sorted(), "the encoding names must stay sorted and unique");

// Folds only ASCII letters, whatever the locale; bytes from 0x80 up must match exactly.
bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// A copy of the node's text, so that attribute scans cannot run past the node.
std::string NodeText(const char* text, const xml::NodeRecord& node) {
  // nStart counts from the beginning of text, so text has to be the pointer the scanner was
  // created with.
  return std::string(text + node.nStart, static_cast<size_t>(node.nLength));
}

// nameAt is the offset of the tag name inside tag: 2 for a processing instruction, 1 for a start
// tag. A missing attribute gives an empty string. Each call starts a new scanner at the name, so
// attributes can be asked for in an order other than that of the tag.
std::string AttributeOf(const std::string& tag, int32_t nameAt, const char* name) {
  xml::TokenScanner s(tag.c_str(), nameAt, kXmlIgnoreCase);
  if (!CXmlDocument::FindAttribute(s, name)) return {};
  return std::string(s.Token());
}

// "text/html; charset=gb2312" gives "gb2312".
std::string CharsetOf(const std::string& content) {
  xml::TokenScanner s(content.c_str(), 0, 0);
  int step = 0;  // 1 after "charset", 2 after its "="
  while (s.NextToken()) {
    const std::string_view t = s.Token();
    // Copied, because t refers to text that the caller may hold only as a temporary, as
    // EncodingFromDeclaration does.
    if (step == 2) return std::string(t);
    // The three parts must be adjacent tokens: another token in between resets the search, though
    // a repeated charset keeps step at 1. In the example above, charset moves step to 1, the
    // equals sign to 2, and gb2312 is returned.
    if (step == 1 && t == "=") step = 2;
    else step = EqualFolded(t, "charset") ? 1 : 0;
  }
  return {};
}

}  // namespace

int32_t CXmlDocument::CodePageFromName(const char* name) {
  if (!name || !*name) return 0;
  // A case-sensitive prefix test ahead of the table: UTF-32, UTF-32LE and UTF-32BE all give 65005,
  // the number ConvertText takes as 32-bit units. Lower-case utf-32 does not match here and gets
  // 12000 from the table.
  if (std::strncmp(name, "UTF-32", 6) == 0) return 65005;
  const size_t len = std::strlen(name);
  // Bounds the copy below; the longest key is far shorter than this, so no listed name is lost.
  if (len >= 100) return -1;
  std::string lower(name, len);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  const auto* end = std::end(kPageNames);
  // Lands on the first key not below the name, which need not be equal to it: utf-9 stops at
  // utf32, and a name above the last key gives end. Hence the two tests in the return, with end
  // ruled out before it is dereferenced.
  const auto* it = std::lower_bound(std::begin(kPageNames), end, std::string_view(lower),
                                    [](const NamedPage& p, std::string_view n) { return p.name < n; });
  return (it != end && it->name == lower) ? it->cp : -1;
}

// Compares pages, not spellings: utf8 and UTF-8 do not differ, as both give 65001.
bool CXmlDocument::CodePagesDiffer(const char* a, const char* b) {
  int32_t ca = CodePageFromName(a), cb = CodePageFromName(b);
  // An unknown name counts as no difference, so false does not prove that the pages are equal.
  // This has to come before the next test, where -1 would pass as a real page.
  if (ca == -1 || cb == -1) return false;
  if (ca && cb) return ca != cb;
  const auto ansi = static_cast<int32_t>(text::AnsiCodePage());
  // With an ANSI page of 1252, an empty name and windows-1252 become equal here.
  if (!ca) ca = ansi;
  if (!cb) cb = ansi;
  return ca != cb;
}

// An empty result covers null text, a scan error and a text without a recognised declaration. The
// name is returned as spelled in the text, without a check against the table.
std::string CXmlDocument::EncodingFromDeclaration(const char* text) {
  if (!text) return {};
  xml::TokenScanner s(text, 0, kXmlIgnoreCase);
  xml::NodeRecord node;
  bool inHtml = false;
  for (;;) {
    // The code below relies on ReadNode leaving the node's name as the scanner's current token and
    // its extent in node. Kinds that are not tested below are skipped by looping.
    const int kind = xml::ReadNode(s, node);
    if (kind == xml::kNodeEnd || kind == xml::kNodeError) return {};
    if (kind == xml::kNodePi) {
      // Only an instruction at offset 0 counts as the XML declaration; after even one leading
      // space it is passed over, and the search goes on to the HTML rule.
      if (node.nStart != 0 || !EqualFolded(s.Token(), "xml")) continue;
      // The declaration settles the matter: without an encoding attribute the answer is empty, and
      // no meta tag is consulted.
      return AttributeOf(NodeText(text, node), 2, "encoding");
    }
    if (kind == xml::kNodeStartTag) {
      const std::string_view name = s.Token();
      if (!inHtml) {
        // The first start tag decides: if it is not html the search ends, so a long XML document
        // without a declaration is not scanned to its end.
        if (!EqualFolded(name, "html")) return {};
        inHtml = true;
        continue;
      }
      if (!EqualFolded(name, "meta")) continue;
      const std::string tag = NodeText(text, node);
      // The name is taken only from the content attribute of a Content-Type meta tag; one without
      // http-equiv is passed over, even if it has a charset attribute of its own.
      if (!EqualFolded(AttributeOf(tag, 1, "http-equiv"), "Content-Type")) continue;
      const std::string charset = CharsetOf(AttributeOf(tag, 1, "content"));
      // A content value without a charset does not end the search, as a later meta tag may supply
      // one.
      if (!charset.empty()) return charset;
    } else if (kind == xml::kNodeEndTag && EqualFolded(s.Token(), "head")) {
      // Meta tags after the head are not considered. If this end tag is absent, the scan goes on
      // until a meta tag matches, the text ends or an error occurs.
      return {};
    }
  }
}
