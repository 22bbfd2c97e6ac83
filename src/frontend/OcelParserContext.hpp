// State shared by the scanner and the parser of one program: comment state, the current line,
// the syntax-error flag and the receiver of error reports. It also owns every parser record
// that no parent holds yet, so an abandoned parse leaves nothing behind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/CommentState.hpp"
#include "frontend/Expression.hpp"
#include "frontend/OcelAst.hpp"

namespace kavr {

struct Expression;
class OcelParserContext;
class RecordArena;

}  // namespace kavr

// The generated scanner and parser, declared without their headers' token names and macros.
struct yy_buffer_state;
int ocel_lex_init_extra(kavr::OcelParserContext* context, void** scanner);
yy_buffer_state* ocel__scan_string(const char* text, void* scanner);
void ocel__delete_buffer(yy_buffer_state* buffer, void* scanner);
int ocel_lex_destroy(void* scanner);
int ocel_parse(kavr::OcelParserContext* context, kavr::Expression** result, void* scanner);

namespace kavr {

class OcelParserContext {
public:
  using ErrorCallback = std::function<void(int line, const std::string& text)>;

  OcelParserContext() = default;
  OcelParserContext(const OcelParserContext&) = delete;
  OcelParserContext& operator=(const OcelParserContext&) = delete;
  ~OcelParserContext();

  void setErrorCallback(const ErrorCallback& callback);
  void raiseError(const std::string& text);

  bool isComment() const { return comments.isComment(); }
  void startLineComment() { comments.startLineComment(); }
  void endLineComment() { comments.endLineComment(); }
  void startBlockComment() { comments.startBlockComment(); }
  void endBlockComment() { comments.endBlockComment(); }

  std::int32_t currentLineNumber() const { return lineNumber; }
  void incrementLineNumber() { ++lineNumber; }
  void setLineNumber(std::int32_t line) { lineNumber = line; }

  bool hadSyntaxError() const { return syntaxError; }
  void setSyntaxError() { syntaxError = true; }

  // Clears the flags, sets the line to 1 and releases records left over from the last parse.
  void reset();

  // Record bookkeeping for the factories: a new record is pending until a parent takes it
  // over (untrack hands out its ownership) or the context releases it.
  Expression* track(std::shared_ptr<Expression> record);
  std::shared_ptr<Expression> untrack(Expression* record);
  // The root as a record of its own that the caller deletes (or wraps in a shared_ptr);
  // the fields and children move over from the pending record.
  Expression* releaseRoot(Expression* record);
  void releasePending();
  // A new record (a shallow copy of `like` when given) in this parse's record memory, pending.
  Expression* newRecord(const Expression* like = nullptr);

  // When on, each complete item of a top-level list is converted into its syntax tree as soon
  // as the list takes it (see EarlyNodes); the record tree then only makes sense together with
  // the trees the parse hands out. Off by default: the records stay whole, as a printout needs.
  void setConvertEarly(bool on) { convertEarly_ = on; }
  // Called by the grammar after a top-level list took items.
  void convertItems(Expression* list);
  // Gives an empty child list the storage of one released before, when there is one: a
  // statement's operator records then take no heap block each.
  void lendChildren(std::vector<std::shared_ptr<Expression>>& children);
  // The trees converted early in the last parse; reset() drops them.
  EarlyNodes takeEarlyNodes();

  // While on, the grammar builds the syntax tree itself instead of records (see ParseActions).
  // The parse with early conversion tries that first; a program whose tree comes near the depth
  // bound, or whose compound assignments copy too much, gives up and is parsed again with
  // records, which the conversion checks. Messages wait meanwhile, so that they come out once.
  bool buildsNodes() const { return buildNodes_; }
  bool gaveUpNodes() const { return gaveUpNodes_; }
  void giveUpNodes() { gaveUpNodes_ = true; }
  void countNode() { ++nodesBuilt_; }
  // Room for a copy of `nodes` nodes; false (and the parse gives up) past the bound.
  bool takeCopies(std::uint64_t nodes);
  void keepTree(std::unique_ptr<OcelAstNode> tree);
  bool tryNodes() const { return convertEarly_; }
  // Keeps the state a parse starts from, so that one that gave up can start over from it.
  void beginNodes();
  void rewind();
  // The empty record that stands for a tree the grammar built.
  static Expression* standIn();
  // Ends the attempt; the messages it held are reported when `report`, dropped otherwise.
  void endNodes(bool report);
  // The scanner's fatal error, kept until the parser has unwound.
  void scannerFailed(const char* message) { scannerFailure_ = message ? message : ""; scannerFailed_ = true; }
  bool takeScannerFailure(std::string& message);
  // The texts of names shared by the nodes of one parse.
  NodeNames& nodeNames() { return early_.names; }
  // The parsing thread's node arena, fetched once when the grammar starts building nodes: every
  // node of a statement takes a block from it.
  RecordArena& nodeArena() { return *nodeArena_; }

private:
  CommentState comments;
  bool syntaxError = false;
  std::int32_t lineNumber = 1;
  ErrorCallback errorCallback;

  // Records no parent holds yet, in no particular order. A plain array kept from parse to
  // parse: a record enters and leaves it with a few stores, where a vector's push was a call.
  std::shared_ptr<Expression>* pending_ = nullptr;
  std::uint32_t pendingCount_ = 0;
  std::uint32_t pendingCapacity_ = 0;
  void pushPending(std::shared_ptr<Expression>&& record);
  void growPending();
  // Memory of this parse's records; they keep it alive past the context.
  RecordArena* arena_ = nullptr;
  bool convertEarly_ = false;
  EarlyNodes early_;
  // Empty child lists of records released after their item was converted, and the walk
  // that releases them.
  std::vector<std::vector<std::shared_ptr<Expression>>> spareChildren_;
  std::vector<std::shared_ptr<Expression>> releasing_;
  // Records released that way, cleared and ready for the next statement: a record taken from
  // here costs neither an allocation nor a count of its own, and nothing to destroy. Their
  // memory is this parse's arena, so they go with it. A fixed array, so that keeping one is a
  // store: a statement gives back several. Only the first spareCount_ slots hold a handle, so
  // that a context costs nothing for the slots a short program never fills.
  static constexpr std::size_t kSpareRecords = 64;
  union SpareSlot {
    SpareSlot() {}
    ~SpareSlot() {}
    std::shared_ptr<Expression> record;
  };
  std::array<SpareSlot, kSpareRecords> spareRecords_;
  std::size_t spareCount_ = 0;
  RecordArena* nodeArena_ = nullptr;
  bool buildNodes_ = false;
  bool gaveUpNodes_ = false;
  bool holdMessages_ = false;
  bool scannerFailed_ = false;
  std::uint64_t nodesBuilt_ = 0;
  std::uint64_t nodesCopied_ = 0;
  std::vector<std::pair<std::int32_t, std::string>> heldMessages_;
  std::string scannerFailure_;
  CommentState startComments_;
  std::int32_t startLine_ = 1;
  bool startSyntaxError_ = false;
  void releaseItem(std::shared_ptr<Expression> item);
  // Takes a record whose children are gone and that nobody else holds.
  void recycle(std::shared_ptr<Expression>& record);
  // recycle's rare ways, apart so that the common one stays short.
  void dropRecord(std::shared_ptr<Expression>& record);
  static void trimRecord(Expression& record);
  // A record from the arena, for newRecord when no spare waits.
  Expression* makeRecord(const Expression* like);
};

// One run of scanner and parser over a program text. The scanner, its buffer and every record
// that did not become part of the returned tree are released on every way out, exceptions
// included. `scannerCreated` is false when the scanner could not be set up; after a syntax
// error `root` is empty. With early conversion on, `early` holds the trees of the root's markers.
struct OcelParseResult {
  bool scannerCreated = false;
  std::shared_ptr<Expression> root;
  EarlyNodes early;
};
// Inline: every record of a statement passes through these, and a call each cost more than
// the few stores they make.
inline void OcelParserContext::pushPending(std::shared_ptr<Expression>&& record) {
  if (pendingCount_ == pendingCapacity_) growPending();
  record->pendingAt_ = pendingCount_;
  new (&pending_[pendingCount_++]) std::shared_ptr<Expression>(std::move(record));
}

inline Expression* OcelParserContext::newRecord(const Expression* like) {
  if (!like && spareCount_ != 0) {
    std::shared_ptr<Expression>& spare = spareRecords_[--spareCount_].record;
    Expression* raw = spare.get();
    pushPending(std::move(spare));
    spare.~shared_ptr();
    return raw;
  }
  return makeRecord(like);
}

// The last pending record takes the place of the one leaving.
inline std::shared_ptr<Expression> OcelParserContext::untrack(Expression* record) {
  const std::uint32_t at = record->pendingAt_;
  if (at == Expression::kNotPending || at >= pendingCount_ || pending_[at].get() != record) return nullptr;
  std::shared_ptr<Expression> owned = std::move(pending_[at]);
  const std::uint32_t last = pendingCount_ - 1;
  if (at != last) {
    pending_[at] = std::move(pending_[last]);
    pending_[at]->pendingAt_ = at;
  }
  pending_[last].~shared_ptr();
  pendingCount_ = last;
  record->pendingAt_ = Expression::kNotPending;
  return owned;
}

inline void OcelParserContext::lendChildren(std::vector<std::shared_ptr<Expression>>& children) {
  if (spareChildren_.empty() || children.capacity() != 0) return;
  children.swap(spareChildren_.back());
  spareChildren_.pop_back();
}

OcelParseResult parseOcelText(OcelParserContext& context, const std::string& text);

}  // namespace kavr
