#pragma once

// Tab-separated tables with a header line (the rendered notes' manifest, the hand-checked truths).
// No JUCE.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tabtable
{
/** The rows of the table at path, the header left out, each split at its tabs; blank rows are
    skipped. A file that cannot be read gives no rows. */
inline std::vector<std::vector<std::string>> read (const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in (path);
    std::string line;
    std::getline (in, line); // the header
    while (std::getline (in, line))
    {
        std::vector<std::string> fields;
        std::stringstream columns (line);
        for (std::string field; std::getline (columns, field, '\t');)
            fields.push_back (field);
        if (! fields.empty() && ! fields[0].empty())
            rows.push_back (std::move (fields));
    }
    return rows;
}
} // namespace tabtable
