// The parts the data grid is drawn with: the table view that takes keys and clicks, the
// title row with the index marker, the indicator column and the cell painter. Private to
// TDBGridP.
#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

namespace korvex {

// Forward declarations are enough because this header uses both classes by reference only; a
// source file that calls into them has to include their own headers.
class TColumn;
class TDBGridP;

class TGridView : public QTableView {
    Q_OBJECT
public:
    explicit TGridView(TDBGridP& grid);

protected:
    // Key and focus events pass through here before QWidget hands them to the handlers below, so
    // one consumed here does not reach them. Mouse events on the cells come by way of
    // viewportEvent() instead.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A reference, not an owner: it cannot be empty or rebound, so the grid has to outlive the
    // view.
    TDBGridP& m_grid;
};

class TGridTitleHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TGridTitleHeader(TDBGridP& grid);
    QSize sizeHint() const override;

protected:
    // `logical` is the section's number in the model, which differs from its place on screen once
    // sections have been moved.
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void PaintMarker(QPainter& p, const QRect& rect, int column, bool isIndex) const;
    void PaintFilterCell(QPainter& p, const QRect& rect, int logical) const;
    bool InFilterZone(const QPoint& pos) const;
    TDBGridP& m_grid;
};

class TGridIndicator : public QHeaderView {
    Q_OBJECT
public:
    explicit TGridIndicator(TDBGridP& grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TDBGridP& m_grid;
};

class TGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TGridDelegate(TDBGridP& grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    void PaintCheckBox(QPainter& p, const QRect& cell, bool checked) const;
    // The pressed state comes in as an argument because the delegate keeps nothing per cell: one
    // delegate object can paint many cells in turn.
    void PaintCellButton(QPainter& p, const TColumn& column, const QRect& cell, const QString& text,
                         const QColor& textColor, bool pressed) const;
    TDBGridP& m_grid;
};

}  // namespace korvex
