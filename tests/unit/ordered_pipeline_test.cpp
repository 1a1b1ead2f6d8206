// The "format in threads, write in order" pipeline: pieces are written in
// the order filled whatever order the workers finish in, at most so many
// are in flight, and a fault comes out at its piece's turn, the first in
// order, with every piece before it written and none after.
#include "base/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Piece {
  int number = -1;
  std::string text;
};

// A worker's delay that shuffles the order in which pieces are done.
void jitter(int number) {
  std::this_thread::sleep_for(std::chrono::microseconds((number * 7919) % 200));
}

TEST(OrderedPipeline, WritesInTheOrderFilledWithABoundInFlight) {
  const struct {
    unsigned workers;
    size_t pieces;
    int count;
  } cases[] = {{1, 2, 1}, {1, 2, 50}, {3, 2, 50}, {4, 8, 300}, {8, 3, 300}, {2, 0, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.pieces) + " in flight, " +
                 std::to_string(c.count) + " pieces");
    int filled = 0;
    std::atomic<int> written{0};
    size_t mostInFlight = 0;
    std::vector<int> order;
    std::atomic<unsigned> badWorker{0};
    OrderedPipeline<Piece> pipeline(c.workers, c.pieces);
    pipeline.run(
        [&](Piece& p) {
          p.number = filled++;
          mostInFlight = std::max<size_t>(mostInFlight, static_cast<size_t>(filled - written.load()));
          return filled < c.count;
        },
        [&](Piece& p, unsigned worker) {
          if (worker >= std::max(1u, c.workers)) badWorker = worker;
          jitter(p.number);
          p.text = "piece " + std::to_string(p.number);
        },
        [&](Piece& p) {
          EXPECT_EQ(p.text, "piece " + std::to_string(p.number));
          order.push_back(p.number);
          ++written;
        });
    ASSERT_EQ(order.size(), static_cast<size_t>(c.count));
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_LE(mostInFlight, std::max<size_t>(2, c.pieces));
    EXPECT_EQ(badWorker.load(), 0u);
  }
}

TEST(OrderedPipeline, TheFirstFaultInOrderComesOutAtItsTurn) {
  // Faults of format or fill at some pieces: the first of them in order is
  // thrown, after every piece before it was written.
  const struct {
    const char* what;
    int formatFault1, formatFault2, fillFault;  // -1: none
    int thrown;
  } cases[] = {
      {"format", 5, -1, -1, 5},
      {"two formats, the later one done first", 9, 12, -1, 9},
      {"fill", -1, -1, 7, 7},
      {"fill before a format", 20, -1, 3, 3},
      {"format before a fill", 2, -1, 30, 2},
      {"the first piece", 0, -1, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int filled = 0;
    std::vector<int> order;
    OrderedPipeline<Piece> pipeline(4, 6);
    try {
      pipeline.run(
          [&](Piece& p) {
            p.number = filled++;
            if (p.number == c.fillFault) throw std::runtime_error("fill " + std::to_string(p.number));
            return filled < 100;
          },
          [&](Piece& p, unsigned) {
            // The later fault is met first.
            if (p.number == c.formatFault1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (p.number == c.formatFault1 || p.number == c.formatFault2)
              throw std::runtime_error("format " + std::to_string(p.number));
          },
          [&](Piece& p) { order.push_back(p.number); });
      ADD_FAILURE() << "no fault came out";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(" " + std::to_string(c.thrown)), std::string::npos) << e.what();
    }
    ASSERT_EQ(order.size(), static_cast<size_t>(c.thrown));
    for (int i = 0; i < c.thrown; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  }
}

TEST(OrderedPipeline, AFailedWriteStopsTheThreads) {
  for (unsigned workers : {1u, 3u}) {
    std::atomic<int> filled{0};
    OrderedPipeline<Piece> pipeline(workers, 4);
    // The filler would go on for ever: the failed write must stop it.
    EXPECT_THROW(pipeline.run(
                     [&](Piece& p) {
                       p.number = filled++;
                       return true;
                     },
                     [&](Piece&, unsigned) {},
                     [&](Piece& p) {
                       if (p.number == 10) throw std::runtime_error("write");
                     }),
                 std::runtime_error);
    // Pieces past the failed one were filled only as far as the bound allows.
    EXPECT_LE(filled.load(), 10 + 1 + 4);
  }
}

}  // namespace
