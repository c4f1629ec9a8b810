#include "ProcessorHelpers.h"

#include <filesystem>
#include <fstream>

namespace testing_helpers
{
int countThreadsNamed (const std::string& name)
{
    int count = 0;
    std::error_code error;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        // A thread that ends while the folder is read leaves no name to read.
        std::ifstream comm (task.path() / "comm");
        std::string line;
        if (std::getline (comm, line) && line == name)
            ++count;
    }

    return count;
}
} // namespace testing_helpers
