// olaprun's run: its stages in order, each program started through WorkerPool,
// the intermediate files in a work folder, progress on standard error, and
// at the end the report and the results, all of them or none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plan/shard_plan.h"
#include "run/run_progress.h"
#include "run/run_stages.h"
#include "run/work_folder.h"
#include "worker_pool.h"

class Pipeline {
 public:
  // bin: the folder of the programs. Creates the work folder.
  Pipeline(const RunSettings& s, const std::string& bin, const StopSignals& signals);

  // Runs every stage and publishes the results; a Failure (or Stopped) when
  // any step fails, with no result in place.
  void run();

 private:
  Job job(const std::string& stage, size_t i, size_t n, Command args) const;
  std::vector<Job> jobs(const std::string& stage, std::vector<Command> commands) const;
  unsigned fit(const std::string& name, size_t jobs, uint64_t shared, uint64_t perJob) const;
  uint64_t fileSize(const std::string& name) const;  // of a file of the work folder, 0 if none
  static uint64_t pathSize(const std::string& path);
  void stage(const std::string& name, const std::vector<Job>& jobs, unsigned parallel);

  uint64_t readpack();
  void buildKmers(uint64_t nRead);
  ShardPlan plan(uint64_t nRead);
  // The plan's lines: its k-mers and bound, `table` (where the table is),
  // the scans, what the scans are certain to find, what the bound skips;
  // nothing when a plan told before says the same but for `table`.
  void reportPlan(const ShardPlan& plan, const std::string& table);
  // The one scan of all reads with the k-mer table built in memory, planned
  // from it: no table files. nullopt when this way declines (the table
  // files are built then).
  std::optional<ShardPlan> scanInMemory();
  // The cluster road's jobs run here (-shards N, k-mers of up to 32 bases,
  // a bound): counts, plan, partitions, merges, then the join into the
  // list's draft. nullopt when it declines (the table files are built then).
  std::optional<ShardPlan> scanInPartitions(uint64_t nRead);
  // Read ranges when -shards is not given: 1, or as many as needed for one
  // scan's lists to fit in half the free memory.
  unsigned shardsFor(uint64_t nRead) const;
  // One scan listing `reads` of the `allReads` of the read file.
  uint64_t scanMemoryFor(uint64_t reads, uint64_t allReads) const;
  void scan(const ShardPlan& plan);
  void join(const ShardPlan& plan, uint64_t nRead);
  void dump(const ShardPlan& plan);
  // With a report: the k-mer count histogram of the plan, for its page.
  void writeHistogram(const ShardPlan& plan);
  // olapgraph of the list, with -gfa.
  void graph(const ShardPlan& plan);
  void publish();
  // The results that are moved into place (not a PAF sent to standard output).
  std::vector<std::string> placedNames() const;

  // The results' drafts, removed unless they were moved into place.
  struct Drafts {
    std::vector<std::string> paths;
    ~Drafts();
  };

  const RunSettings& s_;
  const StopSignals& signals_;
  bool listDrafted_ = false;   // the scan wrote the list's draft itself
  bool wide_ = false;          // the scans write wide lists
  bool matesReads_ = false;    // readpack wrote the reads under the mates' names
  double meanLength_ = 0;      // of the reads, for memory estimates
  uint32_t coveragePeak_ = 0;  // of the k-mer counts, 0 if none
  unsigned scanThreads_ = 1;   // threads of each scan
  std::string toldPlan_;       // the plan's lines as told, but for the table
  RunProgress progress_;
  WorkFolder work_;
  RunStages stages_;
  WorkerPool workers_;
  Drafts drafts_;
};
