#include "SectionTyping.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

class SectionClickFilter : public QObject
{
public:
    explicit SectionClickFilter(QDateTimeEdit* edit) : QObject(edit), m_edit(edit)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // After the press has put the caret where the pointer is, and unless
        // the user dragged over some text of his own.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            auto* line = static_cast<QLineEdit*>(watched);
            if (!line->hasSelectedText()) {
                m_edit->setSelectedSection(m_edit->currentSection());
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDateTimeEdit* m_edit;
};

} // namespace

void SelectSectionOnClick(QDateTimeEdit* edit)
{
    if (QLineEdit* line = edit->findChild<QLineEdit*>()) {
        line->installEventFilter(new SectionClickFilter(edit));
    }
}
