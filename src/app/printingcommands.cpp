#include "app/commandline.h"
#include "common/money.h"
#include "printing/amountwords.h"

#include <stdexcept>

namespace vellora {

// The draft-printing commands (words, and later the print jobs).
void addPrintingCommands(CommandLine& commandLine)
{
    commandLine.add(QStringLiteral("words"), QStringLiteral("words AMOUNT"),
                    QStringLiteral("print the amount line a draft gets for AMOUNT"), [](CommandContext& ctx) {
                        if (ctx.args.size() != 1)
                            throw UsageError("words takes exactly one AMOUNT");
                        // Exact to the cent however large: the amount never passes through a double.
                        const auto amount = Money::parse(ctx.args.first());
                        if (!amount)
                            throw std::runtime_error(("'" + ctx.args.first() + "' is not an amount").toStdString());
                        const QString line =
                            udf_strNum2Words(*amount, QStringLiteral("Dollars "), QStringLiteral("Cents"));
                        // An empty line means the routine failed and has already said why.
                        if (line.isEmpty())
                            return 1;
                        *ctx.out << line << "\n";
                        return 0;
                    });
}

} // namespace vellora
