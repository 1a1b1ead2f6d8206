// FastxReader on a stream: input that comes in small pieces, through
// signals, plain or gzip, gives every record whole; a read error names the
// input and the record.
#include "fastx/fastx_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "interrupter.h"
#include "test_support.h"

namespace {

using testing_support::failureOf;
using testing_support::gzipBytes;
using testing_support::Interrupter;

std::vector<FastxRecord> someRecords() {
  std::vector<FastxRecord> records;
  const std::string bases = "ACGTTGCAAC";
  for (int i = 0; i < 100; ++i)
    records.push_back({"read" + std::to_string(i), bases.substr(i % 7) + bases.substr(0, i % 5), ""});
  return records;
}

// FASTA and FASTQ records by turns.
std::string textOf(const std::vector<FastxRecord>& records) {
  std::string text;
  for (size_t i = 0; i < records.size(); ++i) {
    const FastxRecord& r = records[i];
    if (i % 2)
      text += "@" + r.name + " x\n" + r.bases + "\n+\n" + std::string(r.bases.size(), 'I') + "\n";
    else
      text += ">" + r.name + "\n" + r.bases + "\n";
  }
  return text;
}

TEST(FastxReader, InputInSmallPiecesThroughSignalsGivesEveryRecordWhole) {
  const std::vector<FastxRecord> want = someRecords();
  const std::string text = textOf(want);
  // A reader that fails closes the pipe under the writer.
  std::signal(SIGPIPE, SIG_IGN);
  for (const bool gzip : {false, true}) {
    SCOPED_TRACE(gzip ? "gzip" : "plain");
    const std::string bytes = gzip ? gzipBytes(text) : text;
    int fd[2];
    ASSERT_EQ(::pipe(fd), 0);
    std::vector<FastxRecord> got;
    std::string error;
    {
      Interrupter signals;
      // Seven bytes at a time, each after a signal more, so that the reader
      // waits for nearly every piece and is interrupted while it waits.
      std::thread writer([&] {
        for (size_t at = 0; at < bytes.size(); at += 7) {
          const int seen = Interrupter::handled();
          while (Interrupter::handled() == seen) std::this_thread::yield();
          const size_t n = std::min<size_t>(7, bytes.size() - at);
          EXPECT_EQ(::write(fd[1], bytes.data() + at, n), static_cast<ssize_t>(n));
        }
        ::close(fd[1]);
      });
      error = failureOf([&] {
        FastxReader reader(fd[0], "pipe");
        for (FastxRecord r; reader.next(r);) got.push_back(r);
      });
      writer.join();
    }
    EXPECT_EQ(error, "");
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].name, want[i].name) << i;
      EXPECT_EQ(got[i].bases, want[i].bases) << i;
    }
  }
}

TEST(FastxReader, AReadErrorNamesTheInputAndTheRecord) {
  int fd[2];
  ASSERT_EQ(::pipe(fd), 0);
  // The end of a pipe that is written to cannot be read.
  EXPECT_EQ(failureOf([&] { FastxReader reader(fd[1], "in.fq"); }),
            "in.fq: record 1: read error: Bad file descriptor");
  ::close(fd[0]);
}

}  // namespace
