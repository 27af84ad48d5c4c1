#include "CommandLine.h"

namespace beacons {

CommandLine::CommandLine(const QString& programName, const QString& version)
    : programName_(programName), version_(version),
      helpOption_({QStringLiteral("h"), QStringLiteral("help")},
                  QStringLiteral("Shows these options and exits.")),
      versionOption_({QStringLiteral("v"), QStringLiteral("version")},
                     QStringLiteral("Shows the version and exits.")) {
    // "-version" is the long option, never "-v -e -r ...": Qt's own options
    // (-reverse, -style) are written with one dash and must not be taken apart.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.setApplicationDescription(
        QStringLiteral("Monitor for the international HF beacon network of the NCDXF and IARU.\n"
                       "Without options it opens the monitor's window."));
    parser_.addOption(helpOption_);
    parser_.addOption(versionOption_);
}

CommandLineRequest CommandLine::choose(const QStringList& arguments) {
    error_.clear();
    if (!parser_.parse(arguments) && parser_.unknownOptionNames().isEmpty())
        return fail(parser_.errorText());
    if (parser_.isSet(helpOption_))
        return CommandLineRequest::Help;
    if (parser_.isSet(versionOption_))
        return CommandLineRequest::Version;
    return CommandLineRequest::Window;
}

CommandLineRequest CommandLine::check(const QStringList& arguments) {
    error_.clear();
    if (!parser_.parse(arguments))
        return fail(parser_.errorText());
    const QStringList extra = parser_.positionalArguments();
    if (!extra.isEmpty())
        return fail(QStringLiteral("Unexpected argument '%1'.").arg(extra.first()));
    return CommandLineRequest::Window;
}

QString CommandLine::versionText() const {
    return QStringLiteral("%1 %2\n").arg(programName_, version_);
}

QString CommandLine::helpText() const {
    return parser_.helpText();
}

QString CommandLine::errorText() const {
    return error_;
}

CommandLineRequest CommandLine::fail(const QString& message) {
    error_ =
        QStringLiteral("%1: %2\nTry '%1 --help' for the options.\n").arg(programName_, message);
    return CommandLineRequest::Error;
}

} // namespace beacons
