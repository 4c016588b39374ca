#pragma once

#include "security/workcontext.h"
#include "transfer/importer.h"
#include "transfer/importmap.h"

#include <memory>
#include <QDialog>

namespace Ui {
class frmImportMap;
}

namespace vellora {

class ImportMapModel;
class JobRunner;
class ImportPromptDialog;

// frmImportMap: the mapped import in four steps (file, columns and their targets, saved maps, import).
// The window only wires its controls to the transfer services; the rules are theirs.
class ImportMapDialog final : public QDialog {
    Q_OBJECT
public:
    // `userId` stamps EnteredBy; `defaultPayee` fills records without a payee.
    // Imports through the context's connection, entered by its account. The import runs on `jobs` (the
    // window's runner), or on a runner of its own when none is given.
    ImportMapDialog(const WorkContext& context, const QString& defaultPayee, QWidget* parent = nullptr,
                    JobRunner* jobs = nullptr);
    ~ImportMapDialog() override;

    // Tests answer the too-long question themselves; by default frmImportPrompt asks it.
    void setQuestion(TooLongQuestion* question) { m_question = question; }
    const ImportMap& map() const;
    // How the last run ended.
    const ImportResult& lastResult() const { return m_lastResult; }
    JobRunner& jobs() const { return *m_jobs; }

    void browse();
    void showColumns();
    void loadMap();
    void saveMap();
    void importData();

protected:
    void reject() override;

private:
    void checkFile(const QString& path);
    void fillMaps();
    void setMap(const ImportMap& map);
    void openTargetEditors();
    void chooseDelimiter(const QString& text);
    QChar qualifier() const;
    void setRunning(bool running);

    std::unique_ptr<Ui::frmImportMap> m_ui;
    ImportMapModel* m_model = nullptr;
    ImportPromptDialog* m_prompt = nullptr;
    TooLongQuestion* m_question = nullptr;
    QStringList m_targets;
    QChar m_delimiter = u',';
    WorkContext m_context;
    QString m_defaultPayee;
    ImportResult m_lastResult;
    JobRunner* m_jobs = nullptr;
    bool m_running = false;
};

} // namespace vellora
