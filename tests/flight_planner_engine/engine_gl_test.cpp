// Placeholder until the GL tests land.
#include <gtest/gtest.h>
