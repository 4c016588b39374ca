#include "printing/reporttemplate.h"

#include "printing/clearband.h"

#include <cmath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vellora {

namespace {

class Reader {
public:
    Reader(QString fileName, QString folder) : m_file(std::move(fileName)), m_folder(std::move(folder)) {}

    [[noreturn]] void fail(const QString& where, const QString& what) const
    {
        throw TemplateError(QStringLiteral("Report template %1: %2: %3").arg(m_file, where, what));
    }

    double number(const QJsonObject& o, const QString& key, const QString& where, double fallback,
                  bool required = false) const
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined()) {
            if (required)
                fail(where, QStringLiteral("\"%1\" is missing").arg(key));
            return fallback;
        }
        // Figures are inches and points: anything past these bounds is a typing error, and would
        // overflow the whole numbers rows and sizes are counted in.
        constexpr double kLargest = 1000;
        if (!v.isDouble() || !std::isfinite(v.toDouble()) || std::abs(v.toDouble()) > kLargest)
            fail(where, QStringLiteral("\"%1\" must be a number from -%2 to %2").arg(key).arg(kLargest));
        return v.toDouble();
    }

    QString text(const QJsonObject& o, const QString& key, const QString& where) const
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined())
            return {};
        if (!v.isString())
            fail(where, QStringLiteral("\"%1\" must be a text").arg(key));
        return v.toString();
    }

    QList<double> numbers(const QJsonValue& v, int count, const QString& where, const QString& key) const
    {
        const QJsonArray a = v.toArray();
        if (!v.isArray() || a.size() != count)
            fail(where, QStringLiteral("\"%1\" must be a list of %2 numbers").arg(key).arg(count));
        QList<double> out;
        for (const QJsonValue& n : a) {
            if (!n.isDouble())
                fail(where, QStringLiteral("\"%1\" must be a list of %2 numbers").arg(key).arg(count));
            out.append(n.toDouble());
        }
        return out;
    }

    QPageSize page(const QJsonValue& v) const
    {
        if (v.isUndefined())
            return QPageSize(QPageSize::Letter);
        if (v.isString()) {
            const QString name = v.toString().toLower();
            if (name == QLatin1String("letter"))
                return QPageSize(QPageSize::Letter);
            if (name == QLatin1String("legal"))
                return QPageSize(QPageSize::Legal);
            if (name == QLatin1String("a4"))
                return QPageSize(QPageSize::A4);
            fail(QStringLiteral("page"), QStringLiteral("unknown page size \"%1\"").arg(v.toString()));
        }
        const QJsonObject o = v.toObject();
        const double w = number(o, QStringLiteral("width"), QStringLiteral("page"), 0, true);
        const double h = number(o, QStringLiteral("height"), QStringLiteral("page"), 0, true);
        if (w <= 0 || h <= 0)
            fail(QStringLiteral("page"), QStringLiteral("width and height must be positive"));
        return QPageSize(QSizeF(w, h), QPageSize::Inch, QString(), QPageSize::ExactMatch);
    }

    void sections(const QJsonObject& o, ReportTemplate& t) const
    {
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString where = QStringLiteral("section \"%1\"").arg(it.key());
            if (!it.value().isObject())
                fail(where, QStringLiteral("must be an object"));
            const QJsonObject s = it.value().toObject();
            QFont font(text(s, QStringLiteral("font"), where).isEmpty() ? QStringLiteral("DejaVu Sans")
                                                                        : text(s, QStringLiteral("font"), where));
            const double size = number(s, QStringLiteral("size"), where, 10);
            if (size <= 0)
                fail(where, QStringLiteral("size must be positive"));
            font.setPointSizeF(size);
            font.setBold(s.value(QStringLiteral("bold")).toBool());
            font.setItalic(s.value(QStringLiteral("italic")).toBool());
            t.sections.insert(it.key(), font);
            const QString color = text(s, QStringLiteral("color"), where);
            if (!color.isEmpty()) {
                const QColor c = QColor::fromString(color);
                if (!c.isValid())
                    fail(where, QStringLiteral("unknown colour \"%1\"").arg(color));
                t.colors.insert(it.key(), c);
            }
        }
        if (!t.sections.contains(QStringLiteral("default"))) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSizeF(10);
            t.sections.insert(QStringLiteral("default"), font);
        }
    }

    ReportItem item(const QJsonValue& v, const QString& band, int index, const ReportTemplate& t) const
    {
        QString where = QStringLiteral("%1 item %2").arg(band).arg(index + 1);
        if (!v.isObject())
            fail(where, QStringLiteral("must be an object"));
        const QJsonObject o = v.toObject();
        ReportItem it;
        it.name = text(o, QStringLiteral("name"), where);
        if (!it.name.isEmpty())
            where = QStringLiteral("%1 item \"%2\"").arg(band, it.name);
        else
            it.name = where;
        it.when = text(o, QStringLiteral("when"), where);
        it.section = text(o, QStringLiteral("section"), where);
        if (it.section.isEmpty())
            it.section = QStringLiteral("default");
        if (!t.sections.contains(it.section))
            fail(where, QStringLiteral("unknown section \"%1\"").arg(it.section));
        it.lineWidth = number(o, QStringLiteral("lineWidth"), where, 1);
        it.colorColumn = text(o, QStringLiteral("colorColumn"), where);

        const auto area = [&](double defaultHeight) {
            return QRectF(number(o, QStringLiteral("x"), where, 0, true),
                          number(o, QStringLiteral("y"), where, 0, true),
                          number(o, QStringLiteral("width"), where, 0, true),
                          number(o, QStringLiteral("height"), where, defaultHeight));
        };
        if (o.contains(QStringLiteral("text"))) {
            it.kind = ReportItem::Kind::Text;
            it.text = text(o, QStringLiteral("text"), where);
            it.rect = area(0.25);
            it.wrap = o.value(QStringLiteral("wrap")).toBool();
            it.minSize = number(o, QStringLiteral("minSize"), where, ReportItem::kDefaultMinSize);
            if (it.minSize <= 0 || it.minSize > 72)
                fail(where, QStringLiteral("\"minSize\" must be between 0 and 72 points"));
            it.lines = static_cast<int>(number(o, QStringLiteral("lines"), where, 1));
            if (it.lines < 1 || it.lines > 10)
                fail(where, QStringLiteral("\"lines\" must be a whole number from 1 to 10"));
            const QString align = text(o, QStringLiteral("align"), where).toLower();
            if (align.isEmpty() || align == QLatin1String("left"))
                it.align = ReportItem::Align::Left;
            else if (align == QLatin1String("center"))
                it.align = ReportItem::Align::Center;
            else if (align == QLatin1String("right"))
                it.align = ReportItem::Align::Right;
            else
                fail(where, QStringLiteral("unknown alignment \"%1\"").arg(align));
        } else if (o.contains(QStringLiteral("line"))) {
            it.kind = ReportItem::Kind::Line;
            const QList<double> p = numbers(o.value(QStringLiteral("line")), 4, where, QStringLiteral("line"));
            it.rect = QRectF(QPointF(p[0], p[1]), QPointF(p[2], p[3]));
        } else if (o.contains(QStringLiteral("box"))) {
            it.kind = ReportItem::Kind::Box;
            const QList<double> p = numbers(o.value(QStringLiteral("box")), 4, where, QStringLiteral("box"));
            it.rect = QRectF(p[0], p[1], p[2], p[3]);
        } else if (o.contains(QStringLiteral("image"))) {
            it.kind = ReportItem::Kind::Image;
            it.text = text(o, QStringLiteral("image"), where);
            it.rect = area(0);
            const QString file = QDir(m_folder).filePath(it.text);
            if (!it.image.load(file))
                fail(where, QStringLiteral("cannot read the image \"%1\"").arg(it.text));
        } else if (o.contains(QStringLiteral("micr"))) {
            it.kind = ReportItem::Kind::Micr;
            it.text = text(o, QStringLiteral("micr"), where);
            if (band != QLatin1String("detail") || !t.check.present)
                fail(where, QStringLiteral("a MICR line needs the template's \"check\" and belongs to the detail"));
            it.rect = t.check.rect;
        } else {
            fail(where, QStringLiteral("unknown kind of item (text, line, box, image or micr)"));
        }
        // Items in the check's clear band are read, not refused: the print job warns about them (clearband.h),
        // and the stock layout may still move the check.
        return it;
    }

    ReportBand band(const QJsonObject& root, const QString& name, const ReportTemplate& t) const
    {
        ReportBand b;
        const QJsonValue v = root.value(name);
        if (v.isUndefined())
            return b;
        if (!v.isObject())
            fail(name, QStringLiteral("must be an object"));
        const QJsonObject o = v.toObject();
        b.height = number(o, QStringLiteral("height"), name, 0, true);
        if (b.height < 0)
            fail(name, QStringLiteral("height must not be negative"));
        const QJsonArray items = o.value(QStringLiteral("items")).toArray();
        for (int i = 0; i < items.size(); ++i)
            b.items.append(item(items.at(i), name, i, t));
        return b;
    }

private:
    QString m_file;
    QString m_folder;
};

} // namespace

ReportTemplate ReportTemplate::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TemplateError(QStringLiteral("Report template %1: cannot be read: %2").arg(path, file.errorString()));
    return parse(file.readAll(), path, QFileInfo(path).absolutePath());
}

ReportTemplate ReportTemplate::parse(const QByteArray& json, const QString& fileName, const QString& folder)
{
    Reader r(fileName, folder);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        r.fail(QStringLiteral("at character %1").arg(error.offset), error.errorString());
    if (!doc.isObject())
        r.fail(QStringLiteral("the file"), QStringLiteral("must hold one JSON object"));
    const QJsonObject root = doc.object();

    ReportTemplate t;
    t.fileName = fileName;
    t.pageSize = r.page(root.value(QStringLiteral("page")));
    r.sections(root.value(QStringLiteral("sections")).toObject(), t);
    const QJsonValue check = root.value(QStringLiteral("check"));
    if (!check.isUndefined()) {
        const QJsonObject o = check.toObject();
        const QString where = QStringLiteral("check");
        t.check.present = true;
        t.check.rect = QRectF(r.number(o, QStringLiteral("x"), where, 0), r.number(o, QStringLiteral("y"), where, 0),
                              r.number(o, QStringLiteral("width"), where, 0, true),
                              r.number(o, QStringLiteral("height"), where, 0, true));
        if (t.check.rect.height() < kMicrClearBand || t.check.rect.width() < 6)
            r.fail(where, QStringLiteral("too small for a MICR line"));
    }
    t.pageHeader = r.band(root, QStringLiteral("pageHeader"), t);
    t.pageFooter = r.band(root, QStringLiteral("pageFooter"), t);
    t.detail = r.band(root, QStringLiteral("detail"), t);
    t.summary = r.band(root, QStringLiteral("summary"), t);
    constexpr double kLowestDetail = 0.01; // inches: a thousand rows to a letter page
    if (t.detail.height < kLowestDetail)
        r.fail(QStringLiteral("detail"), QStringLiteral("a template needs a detail at least 0.01 in high"));

    const double available = t.pageSize.size(QPageSize::Inch).height() - t.pageHeader.height - t.pageFooter.height;
    const int fit = static_cast<int>(std::floor(available / t.detail.height + 1e-9));
    const QJsonValue perPage = root.value(QStringLiteral("detail")).toObject().value(QStringLiteral("rowsPerPage"));
    t.rowsPerPage = perPage.isUndefined() ? fit : perPage.toInt();
    if (t.rowsPerPage < 1 || t.rowsPerPage > fit)
        r.fail(QStringLiteral("detail"), QStringLiteral("%1 rows of %2 in do not fit on the page")
                                             .arg(std::max(t.rowsPerPage, 1))
                                             .arg(t.detail.height));
    return t;
}

void ReportTemplate::applySectionFont(const QString& fontText)
{
    const QStringList parts = fontText.split(QLatin1Char(';'));
    bool ok = parts.size() == 7;
    const double size = ok ? parts[2].toDouble(&ok) : 0;
    if (!ok || size <= 0 || parts[1].trimmed().isEmpty())
        throw TemplateError(
            QStringLiteral("Report template %1: the section font \"%2\" is not valid").arg(fileName, fontText));
    const auto it = sections.find(parts[0]);
    if (it == sections.end())
        return;
    const auto yes = [](const QString& flag) {
        return flag.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
    };
    QFont font(parts[1].trimmed());
    font.setPointSizeF(size);
    font.setItalic(yes(parts[3]));
    font.setBold(yes(parts[4]));
    font.setUnderline(yes(parts[5]));
    font.setStrikeOut(yes(parts[6]));
    *it = font;
}

} // namespace vellora
