#include "printing/processingcode.h"

namespace vellora {

QString withExternalProcessingCode(const QString& micrLine)
{
    qsizetype transit = -1;
    for (qsizetype i = 0; i < micrLine.size() && transit < 0; ++i) {
        if (micrLine.at(i) == u'A' || micrLine.at(i) == QChar(0x2446))
            transit = i;
    }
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
