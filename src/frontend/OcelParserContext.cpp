// Line and syntax state of one parse, the error report, and the list of pending records.
#include "frontend/OcelParserContext.hpp"

#include "frontend/Expression.hpp"
#include "support/Logging.hpp"

namespace kavr {

namespace {

void logUntrackedError(std::int32_t line, const std::string& text) {
  KAVR_LOG(warning) << "Line " << line << ": Warning not tracked: " << text;
}

}  // namespace

OcelParserContext::~OcelParserContext() { releasePending(); }

void OcelParserContext::setErrorCallback(const ErrorCallback& callback) { errorCallback = callback; }

void OcelParserContext::raiseError(const std::string& text) {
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
}

Expression* OcelParserContext::track(std::shared_ptr<Expression> record) {
  Expression* raw = record.get();
  raw->pendingPrev_ = nullptr;
  raw->pendingNext_ = pendingHead_;
  if (pendingHead_) pendingHead_->pendingPrev_ = raw;
  pendingHead_ = raw;
  raw->pendingSelf_ = std::move(record);
  return raw;
}

std::shared_ptr<Expression> OcelParserContext::untrack(Expression* record) {
  if (!record->pendingSelf_) return nullptr;
  if (record->pendingPrev_) {
    record->pendingPrev_->pendingNext_ = record->pendingNext_;
  } else {
    pendingHead_ = record->pendingNext_;
  }
  if (record->pendingNext_) record->pendingNext_->pendingPrev_ = record->pendingPrev_;
  record->pendingPrev_ = record->pendingNext_ = nullptr;
  return std::move(record->pendingSelf_);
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
  untrack(record);
  return root;
}

void OcelParserContext::releasePending() {
  while (pendingHead_) untrack(pendingHead_);
}

}  // namespace kavr
