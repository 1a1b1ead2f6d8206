/*
 * Puts one generated data set into a temporary folder and produces neighbor lists over it as raw
 * file bytes, from a scan engine or from the reference model, so that a test can compare the two
 * directly. The engine walks the table as the pieces opened at construction, the model as a single
 * hash pair in the same folder. Both take their file suffix from one counter, so no list
 * overwrites an earlier one.
 */
#include "engine_data.h"

#include <random>
#include <utility>

#include "cli/options.h"
#include "lists/neighbor_list_writer.h"
#include "scan_model.h"
#include "sequences.h"

namespace ts = testing_support;

EngineData::EngineData(const ScanDataShape& shape, int pieces) : EngineData(makeScanData(shape), pieces) {}

EngineData::EngineData(ScanData scanData, int pieces) : data(std::move(scanData)) {
  writeScanData(data, dir.path());
  reads = std::make_unique<MMAPReads>(dir.file("reads.bin").c_str());
  size_t from = 0;
  for (int p = 0; p < pieces; ++p) {
    // Multiplying before dividing leaves no entry out: 10 entries in 3 pieces are cut at 3, 6 and
    // 10.
    const size_t to = data.entries.size() * (p + 1) / pieces;
    const ts::HashPairBytes pair = ts::hashPairBytes({data.entries.begin() + from, data.entries.begin() + to});
    const std::string name = "piece" + std::to_string(p);
    ts::writeBytes(dir.file(name + ".hash"), pair.hash);
    ts::writeBytes(dir.file(name + ".index"), pair.index);
    // The parameter hides the member of the same name, hence this.
    this->pieces.push_back(
        std::make_unique<HashMMAP>(dir.file(name + ".hash").c_str(), dir.file(name + ".index").c_str()));
    from = to;
  }
}

std::string EngineData::listOf(NeighborScan& engine, ListLayout layout, std::vector<uint64_t>* unstored) {
  for (const auto& p : pieces) engine.scan(*p, p->firstHashId());
  engine.finish();
  if (unstored) *unstored = engine.unstoredPairs();
  const std::string suffix = "engine" + std::to_string(written_++);
  const std::string prefix = dir.path() + "/";
  NeighborSetDumper out(prefix.c_str(), suffix.c_str(), layout);
  engine.write(out);
  return ts::readBytes(dir.file("neighbors_" + suffix + ".list"));
}

std::string EngineData::modelList(const ScanParams& params, std::vector<uint64_t>* unstored) {
  // The options keep bare char pointers into these strings, so they must be named, writable and
  // alive until the model returns.
  std::string hash = dir.file("hash.bin"), index = dir.file("index.bin"), readFile = dir.file("reads.bin");
  std::string prefix = dir.path() + "/", suffix = "model" + std::to_string(written_++);
  Options opt;
  opt.inputFNames = {hash.data(), index.data()};
  opt.readFName = readFile.data();
  opt.fpre = prefix.data();
  opt.fsuf = suffix.data();
  opt.ihash_st = 0;
  opt.ihash_ed = static_cast<unsigned>(data.entries.size());
  opt.K = params.K;
  opt.h = params.h;
  opt.e = params.e;
  opt.max_cov = params.max_cov;
  // The second read range keeps its defaults; the model uses it only when readRange is false.
  opt.read_st = params.read_st;
  opt.read_ed = params.read_ed;
  opt.wide = params.layout == ListLayout::Wide ? 1 : 0;
  runScanModel(params.readRange, opt, nullptr, unstored);
  return ts::readBytes(dir.file("neighbors_" + suffix + ".list"));
}

ScanData periodicReads(uint32_t seed) {
  std::mt19937 rng(seed);
  ScanData data;
  data.reads = ts::randomReads(seed, 20, 60, 90);
  std::string periodic;
  while (periodic.size() < 80) periodic += "ACGTT";
  for (int i = 0; i < 8; ++i) {
    // Lengths run from 60 to 79, within the 80 bases built above.
    std::string read = periodic.substr(0, 60 + static_cast<size_t>(rng() % 20));
    // The bound is drawn anew at each test: m = 0 always passes, m = 1 only on an odd draw, m = 2
    // never.
    for (unsigned m = 0; m < 1 + rng() % 2; ++m) read[rng() % read.size()] = "ACGT"[rng() % 4];
    data.reads.insert(data.reads.begin() + static_cast<long>(rng() % data.reads.size()), read);
  }
  // Built last, because each insertion shifts the ids of the reads behind it.
  data.entries = ts::kmerTable(data.reads, 12);
  return data;
}

ScanParams engineParams(int maxCov, ListLayout layout) {
  ScanParams p;
  p.K = 12;
  p.h = 30;
  p.e = 0.1f;
  p.max_cov = maxCov;
  p.layout = layout;
  return p;
}

std::vector<ScanDataShape> engineShapes(uint32_t seed, int nReads) {
  ScanDataShape plain;
  plain.seed = seed;
  plain.nReads = nReads;
  plain.genomeLen = 3000;
  // The other shapes start as copies, so the shared fields must be set before this.
  ScanDataShape messy = plain;
  messy.seed = seed + 1;
  messy.shuffle = true;
  messy.nRate = 0.01;
  messy.repeatLen = 60;
  messy.repeatCopies = 3;
  messy.tandemReads = 5;
  ScanDataShape longReads = plain;
  longReads.seed = seed + 2;
  longReads.minLen = 150;
  longReads.maxLen = 300;
  ScanDataShape capped = plain;
  capped.seed = seed + 3;
  capped.copies = 1100;
  return {plain, messy, longReads, capped};
}
