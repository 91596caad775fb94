#pragma once
// Runs a program of the test bench (zelk-tool, node) and reads the JSON it prints.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

struct ToolRun {
    int exitCode = -1;
    QJsonObject json;
    std::string errors;
};

inline ToolRun runTool(const QString& program, const QStringList& args) {
    QProcess proc;
    proc.start(program, args);
    ToolRun run;
    // Generous: the machine may be busy; a run takes about a second.
    if (!proc.waitForFinished(240000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return run;
    }
    run.exitCode = proc.exitCode();
    run.errors = proc.readAllStandardError().toStdString();
    run.json = QJsonDocument::fromJson(proc.readAllStandardOutput()).object();
    return run;
}

inline const QString kZelkTool = QStringLiteral(ZELK_TOOL_PATH);
