// Linked into every test program: tells tests where the source and build trees
// are (TORV_SOURCE_DIR, TORV_BUILD_DIR) unless the environment already says so,
// and drops TORV_CTL, so that a sysop's control file never steers a test.
#include <cstdlib>

namespace torv {

namespace {
const int kTestEnvSet = [] {
  setenv("TORV_SOURCE_DIR", TORV_TEST_SOURCE_DIR, 0);
  setenv("TORV_BUILD_DIR", TORV_TEST_BUILD_DIR, 0);
  unsetenv("TORV_CTL");
  return 0;
}();
}  // namespace

}  // namespace torv
