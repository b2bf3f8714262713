// tarnwick-serve: the disc server without a window.
#include <cstdio>
#include <string>

#include "log/printable_text.h"
#include "serve/serve_options.h"
#include "serve/serve_session.h"

int main(int argc, char** argv) {
  tarnwick::ServeOptions options;
  std::string error;
  switch (tarnwick::ParseServeOptions(argc - 1, argv + 1, &options, &error)) {
    case tarnwick::ServeCommand::Help:
      std::fputs(tarnwick::ServeUsage().c_str(), stdout);
      return 0;
    case tarnwick::ServeCommand::Version:
      std::fputs(tarnwick::ServeVersion().c_str(), stdout);
      return 0;
    case tarnwick::ServeCommand::Bad:
      std::fprintf(stderr, "tarnwick-serve: %s\n%s", tarnwick::PrintableText(error).c_str(),
                   tarnwick::kServeTryHelp);
      return 2;
    case tarnwick::ServeCommand::Serve:
      break;
  }
  // Its settings, emulator image and loader: the program's folder when it runs
  // portable, else the user's places.
  return tarnwick::RunServeSession(options, tarnwick::ProgramFolders());
}
