/*
 * Turns run-time settings into one concrete engine behind NeighborScan: the list layout selects
 * the template instance first, then the thread count and the two range flags select the class.
 */
#include "scan/scan_engines.h"

#include "scan/range_walk.h"
#include "scan/read_by_read_scan.h"
#include "scan/table_walk.h"

namespace {

template <ListLayout L>
std::unique_ptr<NeighborScan> makeOfLayout(const MMAPReads& reads, const ScanParams& params, ScanListener* listener,
                                           unsigned threads) {
  // A read range outranks the thread count: with readRange set, even 8 threads fall through to the
  // one-thread walks below.
  if (threads > 1 && !params.readRange) return std::make_unique<ReadByReadScan<L>>(reads, params, listener, threads);
  if (params.listRange) return std::make_unique<RangeWalk<L>>(reads, WalkedReads(reads), params, listener);
  return std::make_unique<TableWalk<L>>(reads, WalkedReads(reads), params, listener);
}

}  // namespace

std::unique_ptr<NeighborScan> makeNeighborScan(const MMAPReads& reads, const ScanParams& params,
                                               ScanListener* listener, unsigned threads) {
  return params.layout == ListLayout::Wide ? makeOfLayout<ListLayout::Wide>(reads, params, listener, threads)
                                           : makeOfLayout<ListLayout::Classic>(reads, params, listener, threads);
}
