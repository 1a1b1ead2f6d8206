#include "cli/program_main.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "base/failure.h"
#include "cli/olapkit_version.h"

int runProgram(const char* name, const char* usage, int argc, char** argv,
               int (*body)(int argc, char** argv)) {
  return runProgram(name, usage, ProgramFrame{}, argc, argv, body);
}

int runProgram(const char* name, const char* usage, const ProgramFrame& frame, int argc, char** argv,
               int (*body)(int argc, char** argv)) {
  if (argc <= 1) {
    std::fputs(usage, stderr);
    return 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0 ||
                    (frame.singleDashVersion && std::strcmp(argv[1], "-version") == 0))) {
    // The GNU form "program (package) version", which help2man reads.
    std::printf("%s (olapkit) %s\n", name, kOlapkitVersion);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  try {
    return body(argc, argv);
  } catch (const UnknownOption& err) {
    // Scripts and the workflow match the first line word for word; the
    // second says whose option it is not and where the options are listed.
    std::fprintf(stderr, "Unrecognized option: %s\n%s: %s is not an option word of %s; see %s --help\n",
                 err.what(), name, err.what(), name, name);
  } catch (const OptionError& err) {
    // One line that names the word and the value; the whole usage would bury it.
    std::fprintf(stderr, "%s: %s\n%s: see %s --help for the option words and their values\n", name,
                 err.what(), name, name);
  } catch (const UsageError& err) {
    std::fprintf(stderr, "%s: %s\n%s", name, err.what(), frame.shortUsage ? frame.shortUsage : usage);
  } catch (const OpenError& err) {
    std::fprintf(stderr, "%s: %s (%s: %s)\n", name, err.what(), err.path.c_str(),
                 err.error ? std::strerror(err.error) : "not a regular file");
  } catch (const Declined& err) {
    std::fprintf(stderr, "%s: %s\n", name, err.what());
    return kDeclinedStatus;
  } catch (const Failure& err) {
    std::fprintf(stderr, "%s: %s\n", name, err.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", name);
  } catch (const std::exception& err) {
    std::fprintf(stderr, "%s: %s\n", name, err.what());
  }
  return 1;
}
