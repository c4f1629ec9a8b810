#include "ProcessorHelpers.h"

#include <filesystem>

namespace testing_helpers
{
int countThreads()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        ++count;
    return count;
}
} // namespace testing_helpers
