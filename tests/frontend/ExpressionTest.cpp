// Parser records and context: list building, compound assignments, lines of case records,
// deep copies, the enumeration names and the comment state machine.
#include <gtest/gtest.h>

#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>

#include "FrontendTestSupport.hpp"

namespace kavr::test {
namespace {

// Records made by the factories stay pending in the context until adopted; the test takes
// the root over the way the parser does.
std::shared_ptr<Expression> own(OcelParserContext& ctx, Expression* root) { return ctx.untrack(root); }

TEST(ExpressionFactories, FirstListItemIsNeverWrappedAndSameKindListsAbsorb) {
  OcelParserContext ctx;
  Expression* s = createVariable(&ctx, "s");
  // With no list yet, the call still makes two entries: the absent first argument stays as null at
  // index 0 and the item lands at index 1. Code that walks a list therefore has to expect a null
  // entry.
  Expression* list = createOrAppendStmtList(&ctx, nullptr, s);
  ASSERT_EQ(list->type, eSTMTLIST);
  ASSERT_EQ(list->children.size(), 2u);
  EXPECT_EQ(list->children[0], nullptr);
  EXPECT_EQ(list->children[1]->text, "s");

  // The current line becomes 2 before the append, so a list that took over the line of its newest
  // item would show 2 below instead of 1.
  ctx.incrementLineNumber();
  Expression* same = createOrAppendStmtList(&ctx, list, createVariable(&ctx, "t"));
  EXPECT_EQ(same, list);
  EXPECT_EQ(list->children.size(), 3u);
  EXPECT_EQ(list->line, 1) << "appending keeps the list's line";

  // A list of another kind as first item is wrapped, not absorbed.
  Expression* args = createOrAppendArgList(&ctx, list, createValue(&ctx, 2));
  EXPECT_EQ(args->type, eARGLIST);
  // Wrapping gives two entries, the statement list and the value. Absorbing would have given four,
  // since the list already held null, s and t.
  EXPECT_EQ(args->children.size(), 2u);
  EXPECT_EQ(args->children[0].get(), list);
  // The returned owner is dropped at once and takes the whole tree with it, so the raw pointers
  // args and list must not be read after this line.
  own(ctx, args);
}

// The statement a += 1 becomes a = a + 1, which needs the variable twice. The record passed in
// ends up as the left operand of the plus, while the assignment's target is a separate copy made
// during the call.
TEST(ExpressionFactories, CompoundAssignmentCopiesTheTargetBeforeTheMark) {
  OcelParserContext ctx;
  Expression* a = createVariable(&ctx, "a");
  Expression* assign = createAssignOperator(&ctx, a, createValue(&ctx, 1), ePLUS);
  // These marks reach only the record that was passed in. The target was copied earlier, so it
  // still shows eINOUT and eNOVALUECATEGORY below, although a now says eIN and eLVALUE.
  a->direction = eIN;  // the parser's mark, after the call
  a->valueCategory = eLVALUE;
  // The raw pointer a stays usable after this, because root owns it through the plus record's
  // first child.
  auto root = own(ctx, assign);
  EXPECT_EQ(root->op, eASSIGN);
  const auto& target = root->children[0];
  const auto& inner = root->children[1];
  EXPECT_NE(target.get(), a);
  EXPECT_EQ(target->text, "a");
  EXPECT_EQ(target->direction, eINOUT);
  EXPECT_EQ(target->valueCategory, eNOVALUECATEGORY);
  EXPECT_EQ(inner->op, ePLUS);
  EXPECT_EQ(inner->children[0].get(), a);
  EXPECT_EQ(inner->children[1]->value, 1.0);
}

TEST(ExpressionFactories, CompoundTargetSharesTheChildrenOfAnIndexedLeftSide) {
  OcelParserContext ctx;
  Expression* element = createArray(&ctx, createVariable(&ctx, "w"), createValue(&ctx, 3));
  // For w[3] *= 1 only the array record itself is duplicated. Both copies point at the same w and
  // the same 3, so a change made to either child through one side is seen through the other.
  // Contrast copyExpression, which duplicates the children too.
  auto root = own(ctx, createAssignOperator(&ctx, element, createValue(&ctx, 1), eMULT));
  const auto& target = root->children[0];
  const auto& original = root->children[1]->children[0];
  EXPECT_NE(target, original);
  EXPECT_EQ(target->children[0], original->children[0]);
  EXPECT_EQ(target->children[1], original->children[1]);
}

TEST(ExpressionFactories, DoWhileStoresBodyFirstAndCaseLinesDependOnTheBody) {
  OcelParserContext ctx;
  for (int i = 0; i < 4; ++i) ctx.incrementLineNumber();  // line 5
  // The condition is passed first and the body second, but they are stored the other way round,
  // body at index 0 and condition at index 1. Readers of a do-while record must follow the stored
  // order.
  auto loop = own(ctx, createDoWhile(&ctx, createVariable(&ctx, "cond"), createVariable(&ctx, "body")));
  EXPECT_EQ(loop->command, eDOWHILE);
  EXPECT_EQ(loop->children[0]->text, "body");
  EXPECT_EQ(loop->children[1]->text, "cond");

  auto bare = own(ctx, createCase(&ctx, nullptr, nullptr));
  EXPECT_EQ(bare->line, 5);
  // With a body the case record gets the current line less one, 5 - 1 = 4, while the bare case
  // above takes the current line, 5, as it is.
  auto withBody = own(ctx, createCase(&ctx, createValue(&ctx, 1), createVariable(&ctx, "x")));
  EXPECT_EQ(withBody->line, 4);
}

TEST(ExpressionFactories, FunctionTakesTheParametersOutOfItsHeader) {
  OcelParserContext ctx;
  // The header starts as a call record with two children, the name f and the parameter p. Building
  // the function moves p into the function's own slot 1, which leaves the header with one child.
  Expression* header = createFunctionCall(&ctx, createVariable(&ctx, "f"), createVariable(&ctx, "p"));
  auto function = own(ctx, createFunction(&ctx, header, nullptr, createVariableType(&ctx, VarType::eVOID)));
  // The four slots are header, parameters, body and return type, in that order. The missing body
  // keeps its place as null, so the return type is found at index 3 either way.
  ASSERT_EQ(function->children.size(), 4u);
  EXPECT_EQ(function->children[0].get(), header);
  EXPECT_EQ(header->children.size(), 1u);
  EXPECT_EQ(function->children[1]->text, "p");
  EXPECT_EQ(function->children[2], nullptr);
  EXPECT_EQ(function->children[3]->varType, VarType::eVOID);
}

TEST(ExpressionFactories, VariableTypeReachesEveryDeclaratorButNotTheList) {
  OcelParserContext ctx;
  Expression* decls = createOrAppendDeclList(&ctx, createVariable(&ctx, "a"), createVariable(&ctx, "b"));
  ctx.incrementLineNumber();
  auto typed = own(ctx, addVariableType(&ctx, decls, createVariableType(&ctx, VarType::eCVAR), false));
  EXPECT_EQ(typed->varType, VarType::eNOTYPE);
  EXPECT_EQ(typed->line, 1);
  for (const auto& child : typed->children) {
    EXPECT_EQ(child->varType, VarType::eCVAR);
    EXPECT_EQ(child->line, 2) << "each declarator takes the line of the declaration's end";
  }
  // A lone declarator has no list around it, so the record passed in takes both the type and the
  // line itself.
  auto single = own(ctx, addVariableType(&ctx, createVariable(&ctx, "c"), createVariableType(&ctx, VarType::eWAVE),
                                         false));
  EXPECT_EQ(single->varType, VarType::eWAVE);
  EXPECT_EQ(single->line, 2);
}

TEST(ExpressionFactories, CommandTakesItsCountOfChildren) {
  OcelParserContext ctx;
  // The number after the command tells how many child records follow: none for this break, one for
  // the return below.
  auto none = own(ctx, createCommand(&ctx, eBREAK, 0));
  EXPECT_TRUE(none->children.empty());
  auto one = own(ctx, createCommand(&ctx, eRETURN, 1, createValue(&ctx, 4)));
  ASSERT_EQ(one->children.size(), 1u);
  EXPECT_EQ(one->children[0]->value, 4.0);
}

TEST(ExpressionRecords, DeepCopyDuplicatesEveryRecordAndKeepsEmptyEntries) {
  OcelParserContext ctx;
  // The null right operand still takes up an entry, so the record has two children, and the copy
  // has to keep that null at index 1 for the positions to match.
  auto original = own(ctx, createOperator(&ctx, createVariable(&ctx, "a"), nullptr, eINC));
  auto copy = copyExpression(original);
  ASSERT_EQ(copy->children.size(), 2u);
  EXPECT_NE(copy->children[0], original->children[0]);
  EXPECT_EQ(copy->children[0]->text, "a");
  EXPECT_EQ(copy->children[1], nullptr);
  EXPECT_EQ(copy->op, eINC);
  // Copying nothing gives nothing, so absent children can be passed on without a check beforehand.
  EXPECT_EQ(copyExpression(nullptr), nullptr);
}

TEST(ExpressionRecords, PendingRecordsAreReleasedByReset) {
  OcelParserContext ctx;
  auto survivor = own(ctx, createVariable(&ctx, "kept"));
  std::weak_ptr<Expression> watch = survivor;
  // The operator and its two values are never adopted and so are still pending when reset runs.
  // The survivor was taken out of the context earlier and must stay readable afterwards.
  createOperator(&ctx, createValue(&ctx, 1), createValue(&ctx, 2), ePLUS);  // abandoned
  ctx.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(survivor->text, "kept");
}

struct NameCase {
  std::string actual;
  std::string expected;
};

// Operators give their symbol, while the other enumerations give the enumerator's own name. Values
// outside an enumeration, such as 22 for an operator or -1 for an operation type, give an empty
// text. The no-op operator gives one too, so an empty text alone does not prove a value invalid.
TEST(ExpressionNames, EnumerationTextsAndOutOfRangeValues) {
  const NameCase cases[] = {
      {str(eSHIFTR), ">>"},
      {str(eSHIFTL), "<<"},
      {str(ePLUS), "+"},
      {str(eASSIGN), "="},
      {str(eNOOP), ""},
      {str(static_cast<EOperator>(22)), ""},
      {str(eCOMMAND), "eCOMMAND"},
      {str(eVALUE), "eVALUE"},
      {str(static_cast<EOperationType>(-1)), ""},
      {str(eIF), "eIF"},
      {str(eNOCMD), "eNOCMD"},
      {str(static_cast<ECommandType>(17)), ""},
      {str(eIN), "eIN"},
      {str(eINOUT), "eINOUT"},
      {str(static_cast<EDirection>(3)), ""},
      {str(eRVALUE), "eRVALUE"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(ParserContext, CommentKindsIgnoreEachOther) {
  OcelParserContext ctx;
  ctx.startLineComment();
  ctx.startBlockComment();  // ignored inside a line comment
  ctx.endBlockComment();    // likewise
  EXPECT_TRUE(ctx.isComment());
  // A single line end is enough to leave the comment, which shows that the ignored block start
  // left no state behind.
  ctx.endLineComment();
  EXPECT_FALSE(ctx.isComment());

  ctx.startBlockComment();
  ctx.endLineComment();  // a line end inside a block comment
  EXPECT_TRUE(ctx.isComment());
  ctx.endBlockComment();
  EXPECT_FALSE(ctx.isComment());
}

TEST(ParserContext, RaiseErrorGoesToTheCallbackWithTheCurrentLine) {
  OcelParserContext ctx;
  std::vector<Reported> seen;
  ctx.setErrorCallback([&seen](int line, const std::string& t) { seen.push_back({line, t}); });
  for (int i = 1; i < 7; ++i) ctx.incrementLineNumber();
  ctx.raiseError("x");
  EXPECT_EQ(seen, (std::vector<Reported>{{7, "x"}}));
  // Raising an error only reports it; the syntax error flag is separate and stays unset.
  EXPECT_FALSE(ctx.hadSyntaxError());
}

TEST(ParserContext, RaiseErrorWithoutCallbackLogsAWarning) {
  namespace sinks = boost::log::sinks;
  auto stream = boost::make_shared<std::ostringstream>();
  auto backend = boost::make_shared<sinks::text_ostream_backend>();
  backend->add_stream(stream);
  auto sink = boost::make_shared<sinks::synchronous_sink<sinks::text_ostream_backend>>(backend);
  // Printing the bare message keeps time stamps and severities out of the text, so it can be
  // compared exactly.
  sink->set_formatter(boost::log::expressions::stream << boost::log::expressions::smessage);
  // The logging core is shared by the whole process, so the sink is taken out again before the
  // check. Left in place, it would go on collecting the messages of later tests.
  boost::log::core::get()->add_sink(sink);

  OcelParserContext ctx;
  for (int i = 1; i < 7; ++i) ctx.incrementLineNumber();
  ctx.raiseError("x");
  boost::log::core::get()->remove_sink(sink);
  backend->flush();
  EXPECT_EQ(stream->str(), "Line 7: Warning not tracked: x\n");
}

}  // namespace
}  // namespace kavr::test
