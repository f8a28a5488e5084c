// The images of the kit (tools/images/make NAME) for the tests: each made on
// first use under $BRINDEMAR_BINARY_DIR/images and kept while the scripts
// that make it are unchanged.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/CommandOutput.h"

namespace test_support {

// The path of the kit image `name`, made if need be; empty, with a test
// failure that shows what the kit printed, when it cannot be made.
inline std::string KitImage(const std::string& name) {
  const char* binary = std::getenv("BRINDEMAR_BINARY_DIR");
  const std::string dir = std::string(binary ? binary : BRINDEMAR_BINARY_DIR) + "/images";
  int status = -1;
  // The format tools live in sbin, which a user's PATH may lack.
  std::string out = CommandOutput("PATH=\"$PATH:/sbin:/usr/sbin\" '" BRINDEMAR_SOURCE_DIR "/tools/images/make' " + name +
                                      " '" + dir + "' 2>&1",
                                  &status);
  if (status != 0) {
    ADD_FAILURE() << "making " << name << " failed:\n" << out;
    return "";
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  const std::size_t lastLine = out.rfind('\n');
  return lastLine == std::string::npos ? out : out.substr(lastLine + 1);
}

}  // namespace test_support
