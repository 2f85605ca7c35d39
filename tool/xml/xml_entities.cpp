/*
 * Turns the name of a character reference into its code point. Two constant lists feed a pair of
 * hash maps, one keyed by the exact spelling and one by the lower-cased spelling, built together
 * on the first lookup that needs them and only read afterwards. A lookup tries five common names
 * by direct comparison, then the exact map, then the folded one, so a correctly spelled name never
 * gets the code of its other-case twin.
 */
#include "xml/xml_entities.h"

#include <array>
#include <string>
#include <unordered_map>

namespace xml {
namespace {

struct Entity {
  const char* name;
  int32_t code;
};

// Latin-1 references, code points 160 to 255 in order.
constexpr std::array<const char*, 96> kLatin1 = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// Each code is written out because these have gaps, such as Rho 929 and Sigma 931. The first five
// are also tested directly in LookupEntity, but must stay here so that "AMP" or "Lt" is found by
// folding.
constexpr Entity kOthers[] = {
    {"quot", 34}, {"amp", 38}, {"apos", 39}, {"lt", 60}, {"gt", 62},
    {"OElig", 338}, {"oelig", 339}, {"Scaron", 352}, {"scaron", 353}, {"Yuml", 376}, {"fnof", 402},
    {"circ", 710}, {"tilde", 732},
    {"Alpha", 913}, {"Beta", 914}, {"Gamma", 915}, {"Delta", 916}, {"Epsilon", 917}, {"Zeta", 918},
    {"Eta", 919}, {"Theta", 920}, {"Iota", 921}, {"Kappa", 922}, {"Lambda", 923}, {"Mu", 924},
    {"Nu", 925}, {"Xi", 926}, {"Omicron", 927}, {"Pi", 928}, {"Rho", 929}, {"Sigma", 931},
    {"Tau", 932}, {"Upsilon", 933}, {"Phi", 934}, {"Chi", 935}, {"Psi", 936}, {"Omega", 937},
    {"alpha", 945}, {"beta", 946}, {"gamma", 947}, {"delta", 948}, {"epsilon", 949}, {"zeta", 950},
    {"eta", 951}, {"theta", 952}, {"iota", 953}, {"kappa", 954}, {"lambda", 955}, {"mu", 956},
    {"nu", 957}, {"xi", 958}, {"omicron", 959}, {"pi", 960}, {"rho", 961}, {"sigmaf", 962},
    {"sigma", 963}, {"tau", 964}, {"upsilon", 965}, {"phi", 966}, {"chi", 967}, {"psi", 968},
    {"omega", 969}, {"thetasym", 977}, {"upsih", 978}, {"piv", 982},
    {"ensp", 8194}, {"emsp", 8195}, {"thinsp", 8201}, {"zwnj", 8204}, {"zwj", 8205}, {"lrm", 8206},
    {"rlm", 8207}, {"ndash", 8211}, {"mdash", 8212}, {"lsquo", 8216}, {"rsquo", 8217}, {"sbquo", 8218},
    {"ldquo", 8220}, {"rdquo", 8221}, {"bdquo", 8222}, {"dagger", 8224}, {"Dagger", 8225},
    {"bull", 8226}, {"hellip", 8230}, {"permil", 8240}, {"prime", 8242}, {"Prime", 8243},
    {"lsaquo", 8249}, {"rsaquo", 8250}, {"oline", 8254}, {"frasl", 8260}, {"euro", 8364},
    {"image", 8465}, {"weierp", 8472}, {"real", 8476}, {"trade", 8482}, {"alefsym", 8501},
    {"larr", 8592}, {"uarr", 8593}, {"rarr", 8594}, {"darr", 8595}, {"harr", 8596}, {"crarr", 8629},
    {"lArr", 8656}, {"uArr", 8657}, {"rArr", 8658}, {"dArr", 8659}, {"hArr", 8660},
    {"forall", 8704}, {"part", 8706}, {"exist", 8707}, {"empty", 8709}, {"nabla", 8711}, {"isin", 8712},
    {"notin", 8713}, {"ni", 8715}, {"prod", 8719}, {"sum", 8721}, {"minus", 8722}, {"lowast", 8727},
    {"radic", 8730}, {"prop", 8733}, {"infin", 8734}, {"ang", 8736}, {"and", 8743}, {"or", 8744},
    {"cap", 8745}, {"cup", 8746}, {"int", 8747}, {"there4", 8756}, {"sim", 8764}, {"cong", 8773},
    {"asymp", 8776}, {"ne", 8800}, {"equiv", 8801}, {"le", 8804}, {"ge", 8805}, {"sub", 8834},
    {"sup", 8835}, {"nsub", 8836}, {"sube", 8838}, {"supe", 8839}, {"oplus", 8853}, {"otimes", 8855},
    {"perp", 8869}, {"sdot", 8901}, {"lceil", 8968}, {"rceil", 8969}, {"lfloor", 8970},
    {"rfloor", 8971}, {"lang", 9001}, {"rang", 9002}, {"loz", 9674}, {"spades", 9824},
    {"clubs", 9827}, {"hearts", 9829}, {"diams", 9830}};

// The Latin-1 part counts 96 by its declared type, so adding or dropping an entry in kOthers must
// go with a change of kEntityCount.
static_assert(kLatin1.size() + std::size(kOthers) == kEntityCount);

// Folds ASCII letters only, whatever the locale; bytes above 0x7F pass through unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

bool HasCapital(std::string_view s) {
  for (char c : s)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

struct Tables {
  // The keys are views of the string literals above, which live as long as the program.
  std::unordered_map<std::string_view, int32_t> exact;
  // Owns its keys, since each is a temporary made by Lower.
  std::unordered_map<std::string, int32_t> folded;
  void Add(const char* name, int32_t code) {
    exact.emplace(name, code);
    auto [it, added] = folded.emplace(Lower(name), code);
    // Makes the capitalised entry win in either list order: "Alpha" 913 is met first and "alpha"
    // leaves it alone, while "Dagger" 8225 replaces the 8224 stored by "dagger".
    if (!added && HasCapital(name)) it->second = code;
  }
  Tables() {
    // The position gives the code: index 0 is 160 and "eacute" at 73 is 233, so an inserted name
    // would shift all that follow.
    for (size_t i = 0; i < kLatin1.size(); ++i) Add(kLatin1[i], static_cast<int32_t>(160 + i));
    for (const Entity& e : kOthers) Add(e.name, e.code);
  }
};

const Tables& EntityTables() {
  // Initialised once, even when several threads arrive together.
  static const Tables tables;
  return tables;
}

}  // namespace

int32_t LookupEntity(std::string_view name) {
  // The longest name listed, "thetasym", has 8 bytes, so a longer one cannot match; raise the
  // limit with any longer entry.
  if (name.empty() || name.size() > 8) return 0;
  // The five that nearly every document uses, without hashing.
  if (name == "amp") return 38;
  if (name == "lt") return 60;
  if (name == "gt") return 62;
  if (name == "quot") return 34;
  if (name == "apos") return 39;
  const Tables& t = EntityTables();
  if (auto it = t.exact.find(name); it != t.exact.end()) return it->second;
  // Reached only by spellings not listed: "EACUTE" folds to "eacute" and yields 201, the code of
  // "Eacute".
  if (auto it = t.folded.find(Lower(name)); it != t.folded.end()) return it->second;
  // No entry has code 0, so the result cannot be mistaken for a character.
  return 0;
}

}  // namespace xml
