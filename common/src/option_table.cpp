#include "zelvo/option_table.h"

#include <algorithm>
#include <utility>

namespace zelvo {

OptionTable::OptionTable(std::vector<OptionRow> rows, NegativeNumbers negativeNumbers)
    : m_rows(std::move(rows)), m_negativeNumbers(negativeNumbers) {}

std::optional<std::size_t> OptionTable::Find(std::string_view name) const {
    // An empty name ("--=x") is no option, even where a row has no alias.
    if (name.empty()) return std::nullopt;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].name == name || m_rows[i].alias == name) return i;
    }
    return std::nullopt;
}

std::optional<OptionWords> OptionTable::Read(const std::vector<std::string>& args,
                                             std::string* error) const {
    OptionWords words = ReadPastMistakes(args, error);
    if (!error->empty()) return std::nullopt;
    return words;
}

OptionWords OptionTable::ReadPastMistakes(const std::vector<std::string>& args,
                                          std::string* error) const {
    error->clear();
    // Only the first mistake is told; the words after it are still sorted.
    const auto mistake = [error](std::string text) {
        if (error->empty()) *error = std::move(text);
    };
    OptionWords words;
    words.values.resize(m_rows.size());
    bool onlyPositional = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool number = m_negativeNumbers == NegativeNumbers::Arguments && arg.size() > 1 &&
                            arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
        if (onlyPositional || arg.size() < 2 || arg[0] != '-' || number) {
            words.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPositional = true;
            continue;
        }
        const std::size_t dashes = arg[1] == '-' ? 2 : 1;
        const std::string_view body = std::string_view(arg).substr(dashes);
        const std::size_t assign = body.find('=');
        const std::string_view name = body.substr(0, assign);
        const auto row = Find(name);
        if (!row) {
            mistake("Unknown option '" + std::string(name) + "'.");
            continue;
        }
        std::vector<std::string>& values = words.values[*row];
        if (m_rows[*row].valueName.empty()) {
            if (assign != std::string_view::npos) {
                mistake("Unexpected value after '" + arg.substr(0, dashes + assign) + "'.");
                continue;
            }
            values.emplace_back();
        } else if (assign != std::string_view::npos) {
            values.emplace_back(body.substr(assign + 1));
        } else if (i + 1 < args.size()) {
            values.push_back(args[++i]);
        } else {
            mistake("Missing value after '" + arg + "'.");
        }
    }
    return words;
}

bool OptionTable::Given(const OptionWords& words, std::string_view name) const {
    for (std::size_t i = 0; i < m_rows.size() && i < words.values.size(); ++i) {
        if (m_rows[i].name == name) return !words.values[i].empty();
    }
    return false;
}

bool OptionTable::Take(const OptionWords& words, std::string* error) const {
    for (std::size_t i = 0; i < m_rows.size() && i < words.values.size(); ++i) {
        const std::vector<std::string>& values = words.values[i];
        if (values.empty()) continue;
        const auto first = m_rows[i].repeatable ? values.begin() : values.end() - 1;
        for (auto value = first; value != values.end(); ++value) {
            if (std::string refused = m_rows[i].take(*value); !refused.empty()) {
                *error = std::move(refused);
                return false;
            }
        }
    }
    return true;
}

std::string OptionTable::Help(std::size_t column) const {
    std::string text;
    for (const OptionRow& row : m_rows) {
        const std::string left =
            "--" + row.name + (row.valueName.empty() ? "" : " " + row.valueName);
        text += HelpEntry(left, row.help, column);
    }
    return text;
}

std::string HelpEntry(std::string_view left, std::string_view description, std::size_t column) {
    std::string text;
    std::string line = "  ";
    line += left;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = description.find('\n', from);
        const std::string_view piece = description.substr(from, end - from);
        if (!piece.empty()) {
            line.resize(std::max(line.empty() ? 0 : line.size() + 2, column), ' ');
            line += piece;
        }
        text += line + "\n";
        if (end == std::string_view::npos) break;
        from = end + 1;
        line.clear();
    }
    return text;
}

}  // namespace zelvo
