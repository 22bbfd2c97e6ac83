// Line and syntax state of one parse, the error report, and the list of pending records.
#include "frontend/OcelParserContext.hpp"

#include <new>
#include <stdexcept>

#include "frontend/Expression.hpp"
#include "frontend/RecordArena.hpp"
#include "support/Logging.hpp"

namespace kavr {

namespace {

void logUntrackedError(std::int32_t line, const std::string& text) {
  KAVR_LOG(warning) << "Line " << line << ": Warning not tracked: " << text;
}

// One record for every parse, never written and never freed, handed out without an owner: a
// list's slot per statement then costs no count, and the slots may outlive any parse's state.
Expression::Ptr markerRecord() {
  static const Expression marker;
  return Expression::Ptr(Expression::Ptr(), const_cast<Expression*>(&marker));
}

}  // namespace

OcelParserContext::~OcelParserContext() {
  releasePending();
  ::operator delete(pending_);
}

void OcelParserContext::growPending() {
  // The count must stay below kNotPending, which marks a record outside the list.
  const std::size_t wanted = pendingCapacity_ ? 2 * std::size_t{pendingCapacity_} : 64;
  if (wanted >= Expression::kNotPending) throw std::length_error("too many pending parser records");
  auto* grown = static_cast<Expression::Ptr*>(::operator new(wanted * sizeof(Expression::Ptr)));
  for (std::uint32_t i = 0; i < pendingCount_; ++i) {
    new (&grown[i]) Expression::Ptr(std::move(pending_[i]));
    pending_[i].~shared_ptr();
  }
  ::operator delete(pending_);
  pending_ = grown;
  pendingCapacity_ = static_cast<std::uint32_t>(wanted);
}

void OcelParserContext::setErrorCallback(const ErrorCallback& callback) { errorCallback = callback; }

void OcelParserContext::raiseError(const std::string& text) {
  if (holdMessages_) {
    heldMessages_.emplace_back(lineNumber, text);
    return;
  }
  if (errorCallback) {
    errorCallback(lineNumber, text);
    return;
  }
  logUntrackedError(lineNumber, text);
}

void OcelParserContext::reset() {
  comments.reset();
  syntaxError = false;
  lineNumber = 1;
  releasePending();
  early_ = EarlyNodes();
  scannerFailed_ = false;
  scannerFailure_.clear();
}

namespace {

// Far more than any program copies for its compound assignments, and too little for the
// conversion's size check to refuse: a tree that copies more goes that way.
constexpr std::uint64_t kCopiedNodesBound = 1000000;

}  // namespace

bool OcelParserContext::takeCopies(std::uint64_t nodes) {
  if (nodes > kCopiedNodesBound - nodesCopied_) {
    gaveUpNodes_ = true;
    return false;
  }
  nodesCopied_ += nodes;
  return true;
}

void OcelParserContext::keepTree(std::unique_ptr<OcelAstNode> tree) {
  early_.built = std::move(tree);
  early_.records = nodesBuilt_;
}

void OcelParserContext::beginNodes() {
  startComments_ = comments;
  startLine_ = lineNumber;
  startSyntaxError_ = syntaxError;
  nodeArena_ = &OcelAstNode::threadArena();
  buildNodes_ = true;
  gaveUpNodes_ = false;
  holdMessages_ = true;
  nodesBuilt_ = 0;
  nodesCopied_ = 0;
  heldMessages_.clear();
}

void OcelParserContext::endNodes(bool report) {
  buildNodes_ = false;
  gaveUpNodes_ = false;
  holdMessages_ = false;
  std::vector<std::pair<std::int32_t, std::string>> held = std::move(heldMessages_);
  heldMessages_.clear();
  if (!report) return;
  const std::int32_t line = lineNumber;
  for (const auto& [at, text] : held) {
    lineNumber = at;
    raiseError(text);
  }
  lineNumber = line;
}

void OcelParserContext::rewind() {
  comments = startComments_;
  lineNumber = startLine_;
  syntaxError = startSyntaxError_;
  releasePending();
  early_ = EarlyNodes();
  scannerFailed_ = false;
  scannerFailure_.clear();
}

Expression* OcelParserContext::standIn() {
  static const Expression record;
  return const_cast<Expression*>(&record);
}

bool OcelParserContext::takeScannerFailure(std::string& message) {
  if (!scannerFailed_) return false;
  message = std::move(scannerFailure_);
  scannerFailure_.clear();
  scannerFailed_ = false;
  return true;
}

Expression* OcelParserContext::makeRecord(const Expression* like) {
  if (!arena_) arena_ = RecordArena::create();
  RecordAllocator<Expression> allocator(arena_);
  return track(like ? std::allocate_shared<Expression>(allocator, *like) : std::allocate_shared<Expression>(allocator));
}

Expression* OcelParserContext::track(std::shared_ptr<Expression> record) {
  Expression* raw = record.get();
  pushPending(std::move(record));
  return raw;
}

Expression* OcelParserContext::releaseRoot(Expression* record) {
  auto* root = new Expression();
  root->type = record->type;
  root->valueCategory = record->valueCategory;
  root->line = record->line;
  root->value = record->value;
  root->text = std::move(record->text);
  root->children = std::move(record->children);
  root->op = record->op;
  root->command = record->command;
  root->varType = record->varType;
  root->direction = record->direction;
  root->earlyQueue_ = record->earlyQueue_;
  untrack(record);
  return root;
}

void OcelParserContext::convertItems(Expression* list) {
  if (!convertEarly_ || !list) return;
  if (!early_.marker) early_.marker = markerRecord();
  if (list->earlyQueue_ == Expression::kNoQueue) {
    list->earlyQueue_ = static_cast<std::uint32_t>(early_.queues.size());
    early_.queues.emplace_back();
  }
  const std::uint32_t at = list->earlyQueue_;
  for (std::size_t i = early_.queues[at].scanned; i < list->children.size(); ++i) {
    Expression::Ptr& child = list->children[i];
    if (!child) continue;
    OcelNodePtr node = convertEarly(*child, early_);
    EarlyNodes::Queue& queue = early_.queues[at];
    if (!node) {
      queue.complete = false;
      continue;
    }
    queue.nodes.push_back(std::move(node));
    Expression::Ptr item = std::move(child);
    child = early_.marker;
    releaseItem(std::move(item));
  }
  early_.queues[at].scanned = list->children.size();
}

namespace {

// Enough for the operators of any ordinary statement; only short lists are kept, so a long
// one's storage is not held for a record of two children.
constexpr std::size_t kSpareChildLists = 64;
constexpr std::size_t kSpareChildCapacity = 4;
// A longer text is not kept for a name.
constexpr std::size_t kSpareTextCapacity = 64;

}  // namespace

void OcelParserContext::dropRecord(Expression::Ptr& record) {
  // Enough wait already: this one dies, its short child list kept for a record made anew.
  std::vector<Expression::Ptr>& kids = record->children;
  if (kids.capacity() != 0 && kids.capacity() <= kSpareChildCapacity && spareChildren_.size() < kSpareChildLists)
    spareChildren_.push_back(std::move(kids));
  record.reset();
}

void OcelParserContext::trimRecord(Expression& r) {
  if (r.children.capacity() > kSpareChildCapacity) std::vector<Expression::Ptr>().swap(r.children);
  if (r.text.capacity() > kSpareTextCapacity) std::string().swap(r.text);
}

inline void OcelParserContext::recycle(Expression::Ptr& record) {
  if (spareCount_ == kSpareRecords) {
    dropRecord(record);
    return;
  }
  Expression& r = *record;
  // The common record keeps at most two children and a short name: no call for those.
  if (r.children.capacity() > kSpareChildCapacity || r.text.capacity() > kSpareTextCapacity) trimRecord(r);
  r.clearForReuse();
  new (&spareRecords_[spareCount_++].record) Expression::Ptr(std::move(record));
}

// Each record that nobody else holds gives its inner children to the walk and takes its leaves
// along, so nothing recurses; each then waits, cleared, for a record to be made.
void OcelParserContext::releaseItem(Expression::Ptr item) {
  releasing_.push_back(std::move(item));
  while (!releasing_.empty()) {
    Expression::Ptr record = std::move(releasing_.back());
    releasing_.pop_back();
    if (!record || record.use_count() != 1) continue;  // another holder releases it
    for (Expression::Ptr& kid : record->children) {
      if (!kid) continue;
      if (!kid->children.empty())
        releasing_.push_back(std::move(kid));
      else if (kid.use_count() == 1)
        recycle(kid);
    }
    record->children.clear();
    recycle(record);
  }
}

EarlyNodes OcelParserContext::takeEarlyNodes() {
  EarlyNodes taken = std::move(early_);
  early_ = EarlyNodes();
  return taken;
}

void OcelParserContext::releasePending() {
  // Taken out first: releasing a record must not meet a list it is being removed from.
  Expression::Ptr* doomed = pending_;
  const std::uint32_t doomedCount = pendingCount_;
  const std::uint32_t doomedCapacity = pendingCapacity_;
  pending_ = nullptr;
  pendingCount_ = pendingCapacity_ = 0;
  for (std::uint32_t i = 0; i < doomedCount; ++i) doomed[i]->pendingAt_ = Expression::kNotPending;
  for (std::uint32_t i = 0; i < doomedCount; ++i) doomed[i].~shared_ptr();
  // The array serves the next parse, unless one was made meanwhile.
  if (pending_) {
    ::operator delete(doomed);
  } else {
    pending_ = doomed;
    pendingCapacity_ = doomedCapacity;
  }
  for (std::size_t i = 0; i < spareCount_; ++i) spareRecords_[i].record.~shared_ptr();
  spareCount_ = 0;
  // Records still held elsewhere keep their memory; the next record starts a new arena.
  if (arena_) arena_->releaseOwner();
  arena_ = nullptr;
}

}  // namespace kavr
