// Programs linked with the simulated desktop have no real display: tests install one.
#include "pm/driver.h"

#include <cstdio>

std::unique_ptr<pm::Driver> pm::openDefaultDriver() {
    std::fprintf(stderr, "pm: no display: no simulated desktop was connected\n");
    return nullptr;
}
