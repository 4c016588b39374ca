/*
 * Gives import tests a fresh database, opened in SetUp under a fixed clock, plus helpers that
 * write an input file and read back the Checks table. ScriptedQuestion hands out queued answers
 * front first and logs each question as column and row. An unqueued question throws, so the test
 * fails. ImportTest members are built in declaration order, so the environment exists before the
 * signed-in account and connection that use it.
 */
#pragma once

#include "data/connection.h"
#include "signedin.h"
#include "testenv.h"
#include "transfer/toolongquestion.h"

#include <deque>
#include <gtest/gtest.h>
#include <QFile>

namespace vellora::test {

// Answers the too-long question from a script and records each question asked.
class ScriptedQuestion final : public TooLongQuestion {
public:
    std::deque<PromptResult> answers;
    QStringList asked; // "COLUMN row"
    PromptResult ask(const QString& column, qint64 row) override
    {
        // Logged before the empty check, so a question the test did not expect still shows in
        // asked.
        asked.append(column + u' ' + QString::number(row));
        if (answers.empty())
            throw std::logic_error("unexpected too-long question");
        const PromptResult a = answers.front();
        answers.pop_front();
        return a;
    }
};

// A fresh database and a file to import into it.
class ImportTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_env.createDatabase();
        m_db.openFile(m_path, TestEnv::password());
        // A fixed time lets tests compare messages that print the current date.
        m_env.clock().set(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));
    }

    QString writeFile(const QByteArray& bytes, const QString& name = QStringLiteral("drafts.csv"))
    {
        const QString path = m_env.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    qint64 count() { return m_db.scalar(QStringLiteral("select count(*) from Checks")).toLongLong(); }
    QVariant value(qint64 id, const QString& column)
    {
        // The column name is spliced into the SQL inside brackets; only the id is bound.
        return m_db.scalar(QStringLiteral("select [%1] from Checks where CheckID = ?").arg(column), {id});
    }

    TestEnv m_env;
    SignedIn m_signedIn{m_env.account()};
    QString m_path;
    Connection m_db;
    ScriptedQuestion m_question;
};

} // namespace vellora::test
