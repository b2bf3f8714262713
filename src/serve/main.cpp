// tarnwick-serve: the disc server without a window.
#include <cstdio>
#include <string>

#include "serve/serve_options.h"
#include "serve/serve_session.h"

int main(int argc, char** argv) {
  tarnwick::ServeOptions options;
  std::string error;
  switch (tarnwick::ParseServeOptions(argc - 1, argv + 1, &options, &error)) {
    case tarnwick::ServeCommand::Help:
      std::fputs(tarnwick::ServeUsage(), stdout);
      return 0;
    case tarnwick::ServeCommand::Version:
      std::printf("Tarnwick %s\n", TARNWICK_VERSION);
      return 0;
    case tarnwick::ServeCommand::Bad:
      std::fprintf(stderr, "tarnwick-serve: %s\n\n%s", error.c_str(), tarnwick::ServeUsage());
      return 2;
    case tarnwick::ServeCommand::Serve:
      break;
  }
  // Its settings, emulator image and loader all live in the program's folder.
  return tarnwick::RunServeSession(options, tarnwick::ProgramFolders());
}
