/*
 * Converts coverage counts to a portable byte string and back, and ties them to the model they
 * were counted for. CoverageKey::Of condenses a model into its sizes and a digest; EncodeCoverage
 * writes the key and then the counts, and DecodeCoverage reads both back. CheckSameModel compares
 * two keys, so a caller can refuse counts of a different model. One traversal, VisitCounts, fixes
 * the order of the numbers for writing, reading and measuring alike.
 */
#include "report/coverage_bytes.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace ruleset_report {

namespace {

constexpr char kMagic[4] = {'R', 'S', 'C', 'C'};
// Magic, version, then the key's five numbers.
constexpr std::size_t kHeaderBytes = sizeof kMagic + 4 + 5 * 8;

// FNV-1a over the bytes of what decides a case.
class Digest {
 public:
  // Each byte is mixed in before the multiplication, which wraps modulo 2^64, so the result
  // depends on the order of the bytes as well as their values.
  void Bytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      m_value ^= bytes[i];
      m_value *= 0x100000001b3ULL;
    }
  }
  // The bytes are taken lowest first by shifting, so the digest does not depend on the machine's
  // byte order.
  void Number(std::uint64_t value) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    Bytes(bytes, sizeof bytes);
  }
  void Signed(std::int64_t value) { Number(static_cast<std::uint64_t>(value)); }
  // Hashes the bit pattern, not the numeric value: 0.0 and -0.0 compare equal but give different
  // digests.
  void Real(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Number(bits);
  }
  // The length goes first to keep neighbouring texts apart: "ab", "c" and "a", "bc" would
  // otherwise feed the same bytes.
  void Text(const std::string& text) {
    Number(text.size());
    Bytes(text.data(), text.size());
  }
  std::uint64_t Value() const { return m_value; }

 private:
  std::uint64_t m_value = 0xcbf29ce484222325ULL;
};

// Appends to the caller's string, which must outlive the writer. Numbers take 8 bytes, lowest
// first, so 258 becomes 2, 1 and six zero bytes; Reader undoes exactly this.
class Writer {
 public:
  explicit Writer(std::string& out) : m_out(out) {}
  void Number(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) m_out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  }
  void Real(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Number(bits);
  }

 private:
  std::string& m_out;
};

// Keeps a position in bytes it does not own and checks no bounds, so the length has to be settled
// before a read.
class Reader {
 public:
  explicit Reader(std::string_view in) : m_in(in) {}
  std::uint64_t Number() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      // The cast to unsigned char comes first because a plain char may be signed: byte 0xff would
      // widen to a value with all high bits set and spoil the other bytes.
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_in[m_at + i])) << (8 * i);
    }
    m_at += 8;
    return value;
  }
  double Real() {
    const std::uint64_t bits = Number();
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  void Skip(std::size_t bytes) { m_at += bytes; }

 private:
  std::string_view m_in;
  std::size_t m_at = 0;
};

// Reads the four bytes after the magic, lowest first as EncodeCoverage writes them; the caller
// must have checked that they exist.
std::uint32_t Version(std::string_view bytes) {
  std::uint32_t version = 0;
  for (int i = 0; i < 4; ++i) {
    version |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[sizeof kMagic + i]))
               << (8 * i);
  }
  return version;
}

// Every count of `c`, in the order the bytes hold them: `number(n)` for
// each whole count, `real(x)` for each confidence sum. `Counts` is
// CoverageCounts, const to write, sized to read, or CountsShape to count
// the numbers.
template <class Counts, class Number, class Real>
void VisitCounts(Counts& c, Number number, Real real) {
  // This order is the byte format. A number added, dropped or moved here changes encoding,
  // decoding and the expected length together, so bytes written earlier no longer match and
  // kCoverageBytesVersion has to change with it.
  number(c.cases);
  number(c.invalid);
  number(c.casesKnown);
  number(c.correct);
  number(c.defaultDecided);
  number(c.costDecided);
  for (auto& rule : c.rules) {
    number(rule.fired);
    number(rule.decided);
    number(rule.firedKnown);
    number(rule.firedCorrect);
    number(rule.decidedKnown);
    number(rule.decidedCorrect);
  }
  for (auto& n : c.predicted) number(n);
  // Written row by row without row lengths; a reader knows them from the key's category count.
  for (auto& row : c.confusion) {
    for (auto& n : row) number(n);
  }
  for (auto& bin : c.calibration) {
    number(bin.cases);
    number(bin.correct);
    real(bin.confidenceSum);
  }
  for (auto& n : c.setDecidedByRule) number(n);
  for (auto& n : c.setDecidedByDefault) number(n);
}


// `size` elements that are all the one `item`: a container to visit
// without storage.
template <class T>
struct Repeated {
  struct Iterator {
    std::uint64_t at;
    T* item;
    // Every position yields the same element, so this suits counting visits, not storing values.
    // Nested, a size of 4 whose item has size 4 gives 16 visits.
    T& operator*() const { return *item; }
    Iterator& operator++() {
      ++at;
      return *this;
    }
    // Compares positions only, which is enough for a range-for over one container.
    bool operator!=(const Iterator& other) const { return at != other.at; }
  };
  Iterator begin() { return {0, &item}; }
  Iterator end() { return {size, &item}; }

  std::uint64_t size = 0;
  T item{};
};

// Counts of a key's sizes as VisitCounts reads them, without their
// storage: visited, it gives as many numbers as counts of that model.
struct CountsShape {
  // The sizes must mirror those DecodeCoverage allocates, including the one cell beyond the
  // categories. With 2 rules, 3 categories, 1 rule set and B bins a visit gives 6 + 12 + 4 + 16 +
  // 3B + 2 numbers, which is 40 + 3B.
  explicit CountsShape(const CoverageKey& key) {
    rules.size = key.rules;
    predicted.size = key.categories + 1;
    confusion.size = key.categories + 1;
    confusion.item.size = key.categories + 1;
    calibration.size = key.calibrationBins;
    setDecidedByRule.size = key.ruleSets;
    setDecidedByDefault.size = key.ruleSets;
  }

  std::uint64_t cases = 0;
  std::uint64_t invalid = 0;
  std::uint64_t casesKnown = 0;
  std::uint64_t correct = 0;
  std::uint64_t defaultDecided = 0;
  std::uint64_t costDecided = 0;
  Repeated<RuleCounts> rules;
  Repeated<std::uint64_t> predicted;
  Repeated<Repeated<std::uint64_t>> confusion;
  Repeated<CalibrationBin> calibration;
  Repeated<std::uint64_t> setDecidedByRule;
  Repeated<std::uint64_t> setDecidedByDefault;
};

// The 8-byte numbers after the header of counts of `key` (VisitCounts'
// order, counted before anything is allocated for them), or 0 when they
// would not fit in `limit` numbers. Counting takes a step a number, so
// the sizes are bounded by `limit` first.
std::uint64_t BodyNumbers(const CoverageKey& key, std::uint64_t limit) {
  // Categories use >= because one more cell is added to them; this also keeps the addition from
  // wrapping to 0.
  if (key.rules > limit || key.categories >= limit || key.ruleSets > limit ||
      key.calibrationBins > limit) {
    return 0;
  }
  const std::uint64_t cells = key.categories + 1;
  // Tests cells * cells > limit without a product that could overflow: for a limit of 100, 10
  // cells pass and 11 do not, as 100 / 11 is 9.
  if (cells > limit / cells) return 0;
  CountsShape shape(key);
  std::uint64_t numbers = 0;
  VisitCounts(
      shape, [&numbers](std::uint64_t&) { ++numbers; }, [&numbers](double&) { ++numbers; });
  // The bounds above hold for each part, not the sum, so the total can still exceed `limit`; the
  // caller compares it for equality.
  return numbers;
}

}  // namespace

CoverageKey CoverageKey::Of(const ReportModel& model) {
  CoverageKey key;
  key.rules = model.rules.size();
  key.categories = model.categories.size();
  key.ruleSets = model.ruleSets.size();
  key.calibrationBins = CoverageCounts::kCalibrationBins;
  // Any value added to or left out of the digest, or a changed order, alters the key of an
  // unchanged model, so counts encoded before would be taken for another model's.
  Digest digest;
  digest.Text(model.targetName);
  // No count is hashed for the categories, rules and rule sets, since the key holds those sizes
  // and compares them separately.
  for (const std::string& category : model.categories) digest.Text(category);
  for (const ReportRule& rule : model.rules) {
    digest.Text(rule.id);
    digest.Signed(rule.model);
    digest.Signed(rule.category);
    digest.Real(rule.weight);
    digest.Real(rule.confidence);
  }
  for (const ReportRuleSet& set : model.ruleSets) {
    digest.Signed(set.method);
    digest.Number(set.firstRule);
    digest.Number(set.ruleCount);
    digest.Signed(set.defaultPosition);
    digest.Real(set.defaultConfidence);
    digest.Number(set.hasRules ? 1 : 0);
  }
  // The matrix's sizes are not in the key, so they are hashed here; this tells one row of four
  // costs from two rows of two.
  digest.Number(model.costMatrix.size());
  for (const std::vector<double>& row : model.costMatrix) {
    digest.Number(row.size());
    for (double cost : row) digest.Real(cost);
  }
  digest.Number(model.decisionList ? 1 : 0);
  key.digest = digest.Value();
  return key;
}

bool CoverageKey::operator==(const CoverageKey& other) const {
  return rules == other.rules && categories == other.categories && ruleSets == other.ruleSets &&
         calibrationBins == other.calibrationBins && digest == other.digest;
}

// Gives text such as "1 rule, 3 categories, 2 rule sets" for error messages; the bin count and
// digest are left out, so different keys can read the same.
std::string CoverageKey::Describe() const {
  const auto count = [](std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  return count(rules, "rule", "rules") + ", " + count(categories, "category", "categories") +
         ", " + count(ruleSets, "rule set", "rule sets");
}

// The counts must have the sizes `key` states: they are written without lengths of their own, and
// the key is all a reader has to divide them up.
std::string EncodeCoverage(const CoverageKey& key, const CoverageCounts& counts) {
  // The length is passed because kMagic has no terminating zero.
  std::string out(kMagic, sizeof kMagic);
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<char>((kCoverageBytesVersion >> (8 * i)) & 0xff));
  }
  Writer w(out);
  w.Number(key.rules);
  w.Number(key.categories);
  w.Number(key.ruleSets);
  w.Number(key.calibrationBins);
  w.Number(key.digest);
  VisitCounts(
      counts, [&w](std::uint64_t n) { w.Number(n); }, [&w](double x) { w.Real(x); });
  return out;
}

// Throws CoverageBytesError for bytes it rejects. Both outputs are assigned only at the end, so a
// throw leaves the caller's key and counts as they were.
void DecodeCoverage(std::string_view bytes, CoverageKey& key, CoverageCounts& counts) {
  if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    throw CoverageBytesError("the bytes are not coverage counts");
  }
  const std::uint32_t version = Version(bytes);
  if (version != kCoverageBytesVersion) {
    throw CoverageBytesError("coverage counts of format version " + std::to_string(version) +
                             "; this build reads version " +
                             std::to_string(kCoverageBytesVersion));
  }
  Reader r(bytes);
  r.Skip(sizeof kMagic + 4);
  CoverageKey read;
  read.rules = r.Number();
  read.categories = r.Number();
  read.ruleSets = r.Number();
  read.calibrationBins = r.Number();
  read.digest = r.Number();
  // The header takes 48 bytes, so 448 bytes leave a body of 50 numbers. The division drops a
  // remainder, which is why it is tested separately.
  const std::uint64_t body = (bytes.size() - kHeaderBytes) / 8;
  if ((bytes.size() - kHeaderBytes) % 8 != 0 || BodyNumbers(read, body) != body) {
    throw CoverageBytesError("the coverage counts are cut short or have bytes left over (" +
                             std::to_string(bytes.size()) + " bytes for " + read.Describe() +
                             ")");
  }
  if (read.calibrationBins != CoverageCounts::kCalibrationBins) {
    throw CoverageBytesError("coverage counts of " + std::to_string(read.calibrationBins) +
                             " calibration bins; this build counts " +
                             std::to_string(CoverageCounts::kCalibrationBins));
  }
  // Containers get their sizes first because VisitCounts only walks existing elements; one left
  // empty would be passed over and shift every number after it.
  CoverageCounts c;
  c.rules.resize(static_cast<std::size_t>(read.rules));
  const auto cells = static_cast<std::size_t>(read.categories + 1);
  c.predicted.resize(cells);
  c.confusion.assign(cells, std::vector<std::uint64_t>(cells, 0));
  c.calibration.resize(static_cast<std::size_t>(read.calibrationBins));
  c.setDecidedByRule.resize(static_cast<std::size_t>(read.ruleSets));
  c.setDecidedByDefault.resize(static_cast<std::size_t>(read.ruleSets));
  VisitCounts(
      c, [&r](std::uint64_t& n) { n = r.Number(); }, [&r](double& x) { x = r.Real(); });
  key = read;
  counts = std::move(c);
}

// Returns quietly for equal keys. Equal sizes get their own message, since describing both models
// would print the same text twice.
void CheckSameModel(const CoverageKey& expected, const CoverageKey& given) {
  if (given == expected) return;
  if (given.rules == expected.rules && given.categories == expected.categories &&
      given.ruleSets == expected.ruleSets) {
    throw CoverageBytesError(
        "the coverage counts are of another model with as many rules, categories and rule "
        "sets (" + expected.Describe() + ")");
  }
  throw CoverageBytesError("the coverage counts are of another model: " + given.Describe() +
                           ", not " + expected.Describe());
}

}  // namespace ruleset_report
