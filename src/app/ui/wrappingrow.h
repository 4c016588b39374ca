#pragma once

#include <QLayout>
#include <QList>

namespace vellora {

// A row of widgets that goes on in a second row (and more) when the width runs out, so that a narrow
// screen (a large scale factor) still shows every command button.
class WrappingRow final : public QLayout {
public:
    explicit WrappingRow(QWidget* parent = nullptr, int spacing = 6);
    ~WrappingRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in rows within the rectangle (or only measures); returns the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
};

} // namespace vellora
