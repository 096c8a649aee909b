#include "zelvo/command_line.h"

#include <QStringList>
#include <cstdio>

namespace zelvo {
namespace {

// Marks a negative number before the parser sees it, so that it stays an argument; no
// option of ours begins with a digit. PositionalArguments takes the mark off.
constexpr QChar kNumberMark = QChar(0x1);

bool IsNegativeNumber(const QString& arg) {
    return arg.size() > 1 && arg[0] == '-' && arg[1].isDigit();
}

// Whether `arg` is an option of `options` that takes its value from the next argument.
bool TakesNextValue(const QString& arg, const QList<QCommandLineOption>& options) {
    if (!arg.startsWith('-') || arg.contains('=')) return false;
    const QString name = arg.startsWith("--") ? arg.mid(2) : arg.mid(1);
    for (const QCommandLineOption& option : options) {
        if (!option.valueName().isEmpty() && option.names().contains(name)) return true;
    }
    return false;
}

}  // namespace

std::string VersionLine(std::string_view program) {
    return std::string(program) + " " + ZELVO_VERSION;
}

int UsageError(std::string_view program, std::string_view message) {
    const std::string name(program);
    std::fprintf(stderr, "%s: %.*s\nTry '%s --help'.\n", name.c_str(),
                 static_cast<int>(message.size()), message.data(), name.c_str());
    return kExitUsageError;
}

std::optional<int> ParseToolCommandLine(QCommandLineParser& parser,
                                        const QList<QCommandLineOption>& options, int argc,
                                        const char* const* argv, std::string_view program,
                                        std::string_view usage) {
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"version"});
    parser.addOptions(options);
    parser.addOption(help);
    parser.addOption(version);
    QStringList arguments;
    bool valueNext = false;  // the argument is the value of the option before it
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool mark = i > 0 && !valueNext && IsNegativeNumber(arg);
        arguments << (mark ? kNumberMark + arg : arg);
        valueNext = i > 0 && !valueNext && TakesNextValue(arg, options);
    }
    if (arguments.isEmpty())
        arguments << QString::fromUtf8(program.data(), static_cast<qsizetype>(program.size()));
    const bool parsed = parser.parse(arguments);
    // --help and --version win over a mistake elsewhere on the line, as a user who asks
    // for help expects.
    if (parser.isSet(help)) {
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s\n", VersionLine(program).c_str());
        return 0;
    }
    if (!parsed) return UsageError(program, parser.errorText().toStdString());
    return std::nullopt;
}

std::vector<std::string> PositionalArguments(const QCommandLineParser& parser) {
    std::vector<std::string> values;
    for (QString arg : parser.positionalArguments()) {
        if (arg.startsWith(kNumberMark)) arg.remove(0, 1);
        values.push_back(arg.toLocal8Bit().toStdString());
    }
    return values;
}

}  // namespace zelvo
