#pragma once

#include "deposit/depositjob.h"
#include "printing/reportrenderer.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace vellora {

// What the deposit list says of its file besides the items.
struct DepositListHeading {
    QString fileName;
    QString cashLetterId;
    QString bank;
    QString account;
    QDate date;
};

// The deposit list a clerk keeps with the bank's receipt: the report rows of a cash letter's items in
// file order, each bundle's count and total after its items, and the cash letter's at the end. Each row
// has a Kind ("file", "letter", "item", "bundle", "total") that the template's items choose by.
QList<QVariantMap> depositListRows(const DepositListHeading& heading, const QList<DepositedItem>& items);

// The list printed to a PDF file with the template (deposit.rpt), which appears whole or not at all.
// Throws TemplateError and std::runtime_error as printing does.
RenderResult printDepositList(const QString& templatePath, const DepositListHeading& heading,
                              const QList<DepositedItem>& items, const QString& pdfPath);

} // namespace vellora
