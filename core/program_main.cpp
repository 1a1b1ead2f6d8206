/*
 * Runs a program's body, printing usage when asked or when arguments are missing, and turns its
 * exceptions into a message on stderr and exit status 1.
 */
#include "program_main.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "failure.h"

int runProgram(const char* name, const char* usage, int argc, char** argv,
               int (*body)(int argc, char** argv)) {
  if (argc <= 1) {
    std::fputs(usage, stderr);
    return 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    // Flushed here so that a failed write shows in the exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Handlers are tried in order: std::bad_alloc must stand before its base std::exception.
  try {
    return body(argc, argv);
  } catch (const UsageError& err) {
    std::fprintf(stderr, "%s: %s\n%s", name, err.what(), usage);
  } catch (const OpenError& err) {
    std::fprintf(stderr, "%s: %s (%s: %s)\n", name, err.what(), err.path.c_str(),
                 err.error ? std::strerror(err.error) : "not a regular file");
  } catch (const Failure& err) {
    std::fprintf(stderr, "%s: %s\n", name, err.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", name);
  } catch (const std::exception& err) {
    std::fprintf(stderr, "%s: %s\n", name, err.what());
  }
  return 1;
}
