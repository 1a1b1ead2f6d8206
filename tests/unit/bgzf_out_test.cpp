// gzip output in BGZF members: what comes out decompresses to what went in,
// at any size and thread count, framed as BGZF; a failing sink stops it.
#include "base/bgzf_out.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "bgzf_members.h"

namespace {

using namespace testing_support;

// Text that compresses (PAF-like lines) or not (random bytes).
std::string textOf(size_t n, bool random) {
  std::string s;
  // The seed is fixed, so each run and each thread count sees the same bytes and a failure can be
  // repeated.
  std::mt19937 rng(7);
  while (s.size() < n) {
    if (random) {
      s += static_cast<char>(rng());
    } else {
      s += "read_" + std::to_string(rng() % 100000) + "\t150\t0\t" + std::to_string(rng() % 150) + "\t+\n";
    }
  }
  // A line can carry the text past n, so the surplus is cut off and the size is exact. With n of 0
  // the loop never runs and the text stays empty.
  s.resize(n);
  return s;
}

std::string compressed(const std::string& text, unsigned threads, size_t writeSize) {
  std::string out;
  // The sink appends to `out` by reference, so `out` is declared first and outlives the writer.
  BgzfOut gz([&](const unsigned char* p, size_t n) { out.append(reinterpret_cast<const char*>(p), n); }, threads);
  // The last piece is shortened to what is left. Empty text makes no write call at all, so finish
  // alone must then yield a valid file.
  for (size_t at = 0; at < text.size(); at += writeSize) gz.write(text.data() + at, std::min(writeSize, text.size() - at));
  gz.finish();
  return out;
}

TEST(BgzfOut, DecompressesToTheTextInBgzfMembers) {
  const struct {
    const char* what;
    size_t size;
    bool random;
  } cases[] = {
      {"nothing", 0, false},
      {"one byte", 1, false},
      {"one member exactly", kBgzfBlockText, false},
      {"one member and a byte", kBgzfBlockText + 1, false},
      {"many chunks of lines", 5'000'000, false},
      {"random bytes that do not compress", 3 * kBgzfBlockText + 17, true},
  };
  for (const auto& c : cases) {
    const std::string text = textOf(c.size, c.random);
    for (unsigned threads : {1u, 3u, 8u}) {
      for (size_t writeSize : {size_t{1000}, size_t{1} << 20}) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads, writes of " +
                     std::to_string(writeSize));
        const std::string gz = compressed(text, threads, writeSize);
        EXPECT_TRUE(gunzipAll(gz) == text);
        std::string problem;
        const std::vector<BgzfMember> members = bgzfMembers(gz, &problem);
        // The assertion ends the test here, because members.back() below needs at least one
        // member.
        ASSERT_FALSE(members.empty()) << problem;
        EXPECT_TRUE(endsWithBgzfEof(gz));
        EXPECT_EQ(members.back().text, 0u);
        // Every member but the last two is full: the text is cut nowhere else.
        for (size_t i = 0; i + 2 < members.size(); ++i) EXPECT_EQ(members[i].text, kBgzfBlockText) << i;
        // The text size is divided by the member size, rounded up, and one is added for the empty
        // member at the end. No text gives 0 + 1 = 1, exactly one member's worth gives 1 + 1 = 2,
        // and one byte more gives 2 + 1 = 3.
        EXPECT_EQ(members.size(), (c.size + kBgzfBlockText - 1) / kBgzfBlockText + 1);
      }
    }
  }
}

TEST(BgzfOut, AFailingSinkStopsTheWriter) {
  const std::string text = textOf(20'000'000, false);
  for (unsigned threads : {1u, 4u}) {
    for (int failAt : {0, 3}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, failing at call " + std::to_string(failAt));
      int calls = 0;
      BgzfOut gz(
          [&](const unsigned char*, size_t) {
            // The counter rises even on the call that throws, so failAt 3 lets calls 0 to 2
            // through and ends with a count of 4. Later calls would not throw but would raise the
            // count, which the check after the catch would show.
            if (calls++ == failAt) throw Failure("out.gz: write failed: No space left on device");
          },
          threads);
      try {
        for (size_t at = 0; at < text.size(); at += 1 << 16) gz.write(text.data() + at, 1 << 16);
        gz.finish();
        ADD_FAILURE() << "no failure";
      } catch (const Failure& f) {
        EXPECT_STREQ(f.what(), "out.gz: write failed: No space left on device");
      }
      EXPECT_EQ(calls, failAt + 1);  // nothing sent after the failure
    }
  }
}

TEST(BgzfOut, DroppedUnfinishedSendsNoEnd) {
  std::string out;
  {
    // The inner block destroys the writer without finish before `out` is looked at. Members
    // already sent may be there; only the end marker must be missing, since it would make cut
    // output look complete.
    BgzfOut gz([&](const unsigned char* p, size_t n) { out.append(reinterpret_cast<const char*>(p), n); }, 4);
    const std::string text = textOf(3'000'000, false);
    gz.write(text.data(), text.size());
  }
  EXPECT_FALSE(endsWithBgzfEof(out));
}

TEST(BgzfOut, KnowsGzNames) {
  EXPECT_TRUE(endsWithGz("x.paf.gz"));
  EXPECT_TRUE(endsWithGz("dir/a.gz"));
  EXPECT_FALSE(endsWithGz("x.paf"));
  EXPECT_FALSE(endsWithGz("x.gzip"));
  EXPECT_FALSE(endsWithGz(".gz"));
  EXPECT_FALSE(endsWithGz(nullptr));
}

}  // namespace
