// Sample buffer: what each constructor sets, growth by append, resizing, reserve-only
// materialisation, borrowed samples and the tolerant equality.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "ir/Signal.hpp"

namespace kavr {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Doubles = std::vector<double>;

// The sizes count samples actually stored, not reserved room. A signal that has only reserved
// space is therefore expected with dataSize 0 and a non-zero length.
struct Expect {
  std::size_t dataSize;
  std::size_t markerSize;
  Bytes markerBits;
  std::uint16_t channels;
  bool reserveOnly;
  std::size_t length;
};

// The marker bits are copied into a Bytes through their iterators, so the comparison does not
// depend on the container Signal uses for them. The label is streamed into each expectation
// because one failing row of a table would otherwise be hard to tell from the next.
void check(Signal const& s, Expect const& e, const char* what) {
  EXPECT_EQ(s.data.size(), e.dataSize) << what;
  EXPECT_EQ(s.marker.size(), e.markerSize) << what;
  EXPECT_EQ(Bytes(s.markerBits.begin(), s.markerBits.end()), e.markerBits) << what;
  EXPECT_EQ(s.channels, e.channels) << what;
  EXPECT_EQ(s.reserveOnly, e.reserveOnly) << what;
  EXPECT_EQ(s.length, e.length) << what;
}

TEST(SignalTest, ConstructorsSetTheirFields) {
  struct Case {
    const char* what;
    Signal s;
    Expect e;
  };
  // Length counts samples per channel, and the channel count follows from the number of marker bit
  // entries where those are given. Six samples with bits {1, 0, 2} make 3 channels and a length of
  // 6 / 3 = 2. Seven samples on 2 channels give 7 / 2 = 3, and the odd sample stays stored. The
  // last row passes fields that contradict each other and expects them back unchanged.
  const Case cases[] = {
      {"default", Signal(), {0, 0, {}, 0, false, 0}},
      {"samples, markers, bits", Signal(Doubles(6, 0.5), Bytes(6, 1), MarkerBitsPerChannel{1, 0, 2}),
       {6, 6, {1, 0, 2}, 3, false, 2}},
      {"samples and channels: length by integer division", Signal(Doubles(7), 2), {7, 7, {0, 0}, 2, false, 3}},
      {"room for a one-channel generator", Signal(std::size_t{5}), {0, 0, {0}, 1, false, 5}},
      {"count 0 still sets marker bits", Signal(0, 0.0, 3, 2), {0, 0, {3, 3}, 2, false, 0}},
      {"count and value", Signal(8, 0.25, 1, 2), {8, 8, {1, 1}, 2, false, 4}},
      {"reserve only", Signal(Signal::ReserveOnly{}, 100, MarkerBitsPerChannel{2}), {0, 0, {2}, 1, true, 100}},
      {"room for multi-channel appends", Signal(10, MarkerBitsPerChannel{0, 1}), {0, 0, {0, 1}, 2, false, 10}},
      {"every field taken over, nothing checked", Signal(Doubles(3), Bytes(1), Bytes{7}, 4, true, 99),
       {3, 1, {7}, 4, true, 99}},
  };
  for (auto const& c : cases) check(c.s, c.e, c.what);

  // Capacity is no part of Expect, so the two reserving constructors are measured here. GE is used
  // because a vector may reserve more than it was asked for.
  Signal gen(std::size_t{1000});
  EXPECT_GE(gen.data.capacity(), 1000u);
  // The first argument is a length per channel, so room is needed for 500 * 2 = 1000 samples and
  // as many marker bytes.
  Signal multi(500, MarkerBitsPerChannel{0, 0});
  EXPECT_GE(multi.data.capacity(), 1000u);
  EXPECT_GE(multi.marker.capacity(), 1000u);
}

TEST(SignalTest, SampleAppendTracksLengthAndChannelMarkers) {
  Signal one(std::size_t{5});
  // The constructor had set length to 5 with nothing stored. The first append derives it again
  // from the stored samples, 1 / 1 = 1, and four more bring it back to 5.
  one.append(0.1, 0);
  EXPECT_EQ(one.length, 1u);  // no longer the reserved length
  for (int i = 0; i < 4; ++i) one.append(0.1, 0);
  EXPECT_EQ(one.length, 5u);

  Signal two(4, MarkerBitsPerChannel{0, 0});
  // Samples are interleaved, so the three appends go to channels 0, 1 and 0. The third starts a
  // second frame without finishing it, which leaves the length at 3 / 2 = 1. The markers are ORed
  // per channel: 1 | 0 = 1 for the first and 2 for the second.
  two.append(0.0, 1);
  two.append(0.0, 2);
  two.append(0.0, 0);
  EXPECT_EQ(two.length, 1u);
  EXPECT_EQ(Bytes(two.markerBits.begin(), two.markerBits.end()), (Bytes{1, 2}));
  EXPECT_EQ(two.marker, (Bytes{1, 2, 0}));

  Signal none(3, MarkerBitsPerChannel{});  // no channel: nothing to divide by, nothing to OR into
  // The sample is still stored although no channel can own it; only the length stays 0.
  none.append(1.0, 3);
  EXPECT_EQ(none.length, 0u);
  EXPECT_EQ(none.data.size(), 1u);
}

TEST(SignalTest, SignalAppendJoinsSamplesAndMarkerBits) {
  // Both sources have the target's two channels. Their marker bits are merged channel by channel,
  // {1, 0} with {0, 2} giving {1, 2}, and the six joined samples give a length of 6 / 2 = 3.
  Signal target(0, MarkerBitsPerChannel{0, 0});
  Signal a(Doubles{1, 2, 3, 4}, Bytes{1, 0, 1, 0}, MarkerBitsPerChannel{1, 0});
  Signal b(Doubles{5, 6}, Bytes{0, 2}, MarkerBitsPerChannel{0, 2});
  target.append(a);
  target.append(b);
  EXPECT_EQ(target.data, (Doubles{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(target.marker, (Bytes{1, 0, 1, 0, 0, 2}));
  EXPECT_EQ(Bytes(target.markerBits.begin(), target.markerBits.end()), (Bytes{1, 2}));
  EXPECT_EQ(target.length, 3u);

  Signal empty(Doubles{}, 2);
  // A full copy is taken so that one comparison covers the samples, markers, marker bits and
  // length after appending nothing.
  const Signal before = target;
  target.append(empty);
  EXPECT_TRUE(target == before);
}

TEST(SignalTest, AppendingAReserveOnlySignalMaterialisesIt) {
  Signal target(std::size_t{0});
  // One real sample with marker 1 goes in first, so the zeros that follow can be seen to land
  // behind it and the old marker bit to survive: 1 | 2 = 3.
  target.append(0.5, 1);
  Signal placeholder(Signal::ReserveOnly{}, 4, MarkerBitsPerChannel{2});
  target.append(placeholder);
  EXPECT_EQ(target.data, (Doubles{0.5, 0, 0, 0, 0}));
  EXPECT_EQ(target.marker, (Bytes{1, 0, 0, 0, 0}));
  EXPECT_EQ(target.markerBits[0], 3);
  EXPECT_FALSE(target.reserveOnly);
  // The append also changes its argument: the placeholder now holds its own four zeros. Its
  // reserveOnly flag stays set, so that flag alone does not tell whether samples exist.
  EXPECT_EQ(placeholder.data.size(), 4u);
  EXPECT_TRUE(placeholder.reserveOnly);

  Signal emptyPlaceholder(Signal::ReserveOnly{}, 0, MarkerBitsPerChannel{0});
  // A placeholder of length 0 has nothing to fill in, so neither side gains a sample.
  target.append(emptyPlaceholder);
  EXPECT_EQ(target.length, 5u);
  EXPECT_TRUE(emptyPlaceholder.data.empty());
}

TEST(SignalTest, ResizeSamples) {
  Signal placeholder(Signal::ReserveOnly{}, 4, MarkerBitsPerChannel{0});
  // Resizing a placeholder changes the length it promises and allocates nothing.
  placeholder.resizeSamples(10);
  EXPECT_EQ(placeholder.length, 10u);
  EXPECT_TRUE(placeholder.data.empty());

  Signal one(Doubles{1, 2, 3, 4}, Bytes{1, 1, 1, 1}, MarkerBitsPerChannel{1});
  // Padding adds zero samples and zero marker bytes together, which keeps both vectors the same
  // size.
  one.resizeSamples(10);
  EXPECT_EQ(one.data, (Doubles{1, 2, 3, 4, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(one.marker, (Bytes{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(one.length, 10u);

  Signal two(Doubles{1, 2, 3, 4, 5, 6}, Bytes{0, 0, 0, 0, 0, 3}, MarkerBitsPerChannel{0, 3});
  // The new size is a length per channel, so 2 * 2 = 4 interleaved samples remain. The cut removes
  // the one marker byte of value 3, yet the channel's marker bits keep that value.
  two.resizeSamples(2);
  EXPECT_EQ(two.data, (Doubles{1, 2, 3, 4}));
  EXPECT_EQ(two.marker, (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(two.markerBits[1], 3);  // not recomputed
  EXPECT_EQ(two.length, 2u);
}

TEST(SignalTest, CheckAllocation) {
  // A length of 3 on two channels needs 3 * 2 = 6 zeros in both vectors.
  Signal placeholder(Signal::ReserveOnly{}, 3, MarkerBitsPerChannel{1, 1});
  placeholder.checkAllocation();
  EXPECT_EQ(placeholder.data, Doubles(6, 0.0));
  EXPECT_EQ(placeholder.marker, Bytes(6, 0));
  EXPECT_TRUE(placeholder.reserveOnly);
  // The snapshot shows that a second call neither adds samples nor changes another compared field.
  const Signal once = placeholder;
  placeholder.checkAllocation();
  EXPECT_TRUE(placeholder == once);

  // This signal claims length 5 but stores one sample. Without the reserveOnly flag the call
  // leaves such a mismatch alone and does not pad.
  Signal shortOne(Doubles{1}, Bytes{0}, Bytes{0}, 1, false, 5);
  shortOne.checkAllocation();
  EXPECT_EQ(shortOne.data.size(), 1u);
}

TEST(SignalTest, EqualityToleratesRoundingOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Signal a;
    Signal b;
    bool equal;
  };
  // The tolerance grows with the samples but has a floor near zero. A gap of 1e-7 at 1e6 is 1e-13
  // of the value and passes, while 2e-12 against 0.0 fails. The length row uses the constructor
  // that takes over every field, since the others would derive equal lengths from equal data.
  const Case cases[] = {
      {"within 1e-12 relative", Signal(Doubles{0.5}, 1), Signal(Doubles{0.5 + 1e-13}, 1), true},
      {"beyond the absolute floor", Signal(Doubles{0.0}, 1), Signal(Doubles{2e-12}, 1), false},
      {"large samples scale the tolerance", Signal(Doubles{1e6}, 1), Signal(Doubles{1e6 + 1e-7}, 1), true},
      {"NaN never equal", Signal(Doubles{nan}, 1), Signal(Doubles{nan}, 1), false},
      {"sample count", Signal(Doubles{0, 0}, 1), Signal(Doubles{0}, 1), false},
      {"marker byte", Signal(Doubles{0}, Bytes{1}, MarkerBitsPerChannel{1}),
       Signal(Doubles{0}, Bytes{0}, MarkerBitsPerChannel{1}), false},
      {"marker bits", Signal(0, 0.0, 1, 1), Signal(0, 0.0, 2, 1), false},
      {"channels", Signal(Doubles{}, 1), Signal(Doubles{}, 2), false},
      {"reserve only flag", Signal(Signal::ReserveOnly{}, 0, MarkerBitsPerChannel{0}),
       Signal(Doubles{}, Bytes{}, MarkerBitsPerChannel{0}), false},
      {"length", Signal(Doubles{}, Bytes{}, Bytes{0}, 1, false, 1), Signal(Doubles{}, Bytes{}, Bytes{0}, 1, false, 2),
       false},
  };
  for (auto const& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.what;
}

TEST(SignalTest, CopiesAreDeep) {
  Signal a(Doubles{1, 2}, 1);
  Signal b = a;
  b.data[0] = 9;
  b.markerBits[0] = 3;
  EXPECT_EQ(a.data[0], 1);
  EXPECT_EQ(a.markerBits[0], 0);
}

// A borrower reads its lender's samples; whatever changes it works on copies of them and
// leaves the lender as it was.
TEST(SignalTest, ABorrowedSignalCopiesBeforeItChanges) {
  auto lender = std::make_shared<Signal>(Doubles{0.5, -0.25, 1.0}, Bytes{1, 0, 2}, MarkerBitsPerChannel{3});
  // The reference is a copy of the lender's value, not another pointer to it, so it would stay
  // correct even if a borrower wrote through.
  const Signal original = *lender;
  struct Case {
    const char* what;
    std::function<void(Signal&)> change;
    Doubles data;
    Bytes marker;
    std::size_t length;
  };
  // Owning and checking the allocation leave the values as they were, so those rows show just the
  // switch from borrowed to own storage. The other rows also alter the content after the copy.
  const std::vector<Case> cases{
      {"owning", [](Signal& s) { s.ownSamples(); }, {0.5, -0.25, 1.0}, {1, 0, 2}, 3},
      {"padding", [](Signal& s) { s.resizeSamples(5); }, {0.5, -0.25, 1.0, 0.0, 0.0}, {1, 0, 2, 0, 0}, 5},
      {"shortening", [](Signal& s) { s.resizeSamples(1); }, {0.5}, {1}, 1},
      {"checking the allocation", [](Signal& s) { s.checkAllocation(); }, {0.5, -0.25, 1.0}, {1, 0, 2}, 3},
      {"appending",
       [](Signal& s) {
         // This constructor sets the marker bytes to zero, which is where the trailing 0 in the
         // expected markers comes from.
         Signal more(Doubles{2.0}, 1);
         s.append(more);
       },
       {0.5, -0.25, 1.0, 2.0},
       {1, 0, 2, 0},
       4},
  };
  for (auto const& c : cases) {
    // A new borrower is made for each row, but the lender is shared by the whole loop, so a stray
    // write would also disturb the rows after it.
    Signal borrower(Signal::Borrowed{}, lender);
    EXPECT_TRUE(borrower.borrows()) << c.what;
    // While borrowing, the signal's own data is empty. Code that must work for both kinds has to
    // read through samples() and markers().
    EXPECT_TRUE(borrower.data.empty()) << c.what;
    EXPECT_EQ(borrower.samples(), original.data) << c.what;
    EXPECT_EQ(borrower.markers(), original.marker) << c.what;
    // Equality is tried in both orders because the borrowed side can be either operand.
    EXPECT_TRUE(borrower == original) << c.what;
    EXPECT_TRUE(original == borrower) << c.what;
    EXPECT_EQ(borrower.length, 3u) << c.what;
    EXPECT_EQ(Bytes(borrower.markerBits.begin(), borrower.markerBits.end()), Bytes{3}) << c.what;

    c.change(borrower);
    EXPECT_FALSE(borrower.borrows()) << c.what;
    EXPECT_EQ(borrower.data, c.data) << c.what;
    EXPECT_EQ(borrower.marker, c.marker) << c.what;
    EXPECT_EQ(borrower.samples(), c.data) << c.what;
    EXPECT_EQ(borrower.length, c.length) << c.what;
    // Signal equality tolerates small differences, so the lender's samples are compared exactly as
    // well.
    EXPECT_TRUE(*lender == original) << c.what;
    EXPECT_EQ(lender->data, original.data) << c.what;
  }

  // A reserve-only lender lends no samples; the borrower makes its zeros itself.
  auto reserved = std::make_shared<Signal>(Signal::ReserveOnly{}, 2, MarkerBitsPerChannel{0});
  // The borrower takes over the reserveOnly flag and the length, which is what lets
  // checkAllocation produce two zeros without touching the lender.
  Signal placeholder(Signal::Borrowed{}, reserved);
  EXPECT_TRUE(placeholder.reserveOnly);
  placeholder.checkAllocation();
  EXPECT_EQ(placeholder.data, (Doubles{0.0, 0.0}));
  EXPECT_TRUE(reserved->data.empty());
}

}  // namespace
}  // namespace kavr
