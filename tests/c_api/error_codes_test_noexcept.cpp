// The C interface's error table from C++ built without exceptions: the
// same cases as error_codes_test.c, compiled as C++.
#include "tests/c_api/error_codes_test.c"
