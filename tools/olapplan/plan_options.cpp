/*
 * Builds olapplan's option table from the suite's: -max_cov is replaced, words for cutting the run
 * are added, and help texts are then set by name. A word has to be in the table before its help is
 * set, so those lines come last.
 */
#include "plan_options.h"

#include <cstdint>

OptionTable optionTable(PlanOptions& o) {
  OptionTable t = suiteOptionTable(o.suite);
  // Here -max_cov also takes "auto", and no bound that 3 * N overflows.
  t.remove("-max_cov");
  // INT32_MAX / 3 is 715827882, and three times that is 2147483646, which still fits an int.
  // "auto" is stored as -1, below the range, so no number the user gives can be mistaken for it.
  t.whole("-max_cov", &o.max_cov, 0, INT32_MAX / 3).orWord("auto", -1);
  t.whole("-shards", &o.shards, 1, UINT32_MAX);
  t.whole("-merges", &o.merges, 1, UINT32_MAX);
  t.whole("-threads", &o.suite.threads, 1, 1024);
  t.flag("-longest", &o.longest)
      .shows("0|1", "with -read alone: also the line \"longest L\", the bases of the longest read (a run "
                    "with reads longer than 127 bases needs wide lists, olapscan -wide 1)");
  t.text("-histogram", &o.histogram)
      .shows("FILE",
             "also write the histogram of the k-mers' occurrence counts to FILE (one \"count k-mers\" line per "
             "count, then \"total N\"), for olapdump -format report's k-mer spectrum");
  t["-input"].shows("FILE", "the merged k-mer hash file, then (a second -input) its index");
  t["-read"].shows("FILE", "the read file");
  t["-shards"].shows("S", "olapscan runs (hash-id ranges), 1 or more");
  t["-merges"].shows("M", "olapfuse runs (read-id ranges), 1 or more");
  t["-max_cov"].shows("N|auto",
                      "the coverage bound to plan with and to pass to olapscan: it skips k-mers "
                      "with 3*N or more occurrences; 0: skip none; \"auto\" takes it from the "
                      "k-mer counts as told below");
  t["-threads"].shows("N", "read up to N pairs of the table side by side (the same plan; see below)");
  return t;
}
