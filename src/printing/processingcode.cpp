#include "printing/processingcode.h"

#include "printing/micrline.h"

namespace vellora {

QString withExternalProcessingCode(const QString& micrLine)
{
    const qsizetype transit = firstTransitSymbol(micrLine);
    if (transit < 0)
        return micrLine;
    if (transit == 0)
        return QChar(kRemotelyCreatedCode) + micrLine;
    if (!micrLine.at(transit - 1).isSpace())
        return micrLine;
    QString line = micrLine;
    line[transit - 1] = QChar(kRemotelyCreatedCode);
    return line;
}

} // namespace vellora
