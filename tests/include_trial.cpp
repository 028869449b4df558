// Compiled only by the layering tests (tests/CMakeLists.txt), each time for a target and a
// header of a layer that target does not link: the compile must fail, the header not found.
#include TRIAL_HEADER
