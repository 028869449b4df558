#include "toolkit/text_box.h"

#include <QLineEdit>
#include <QValidator>

namespace toolkit {
namespace {

// A line edit runs its validator on every change before it takes the text, and takes the
// validator's own version of the text when it is acceptable; so the blanks are all it sees.
class OneLineValidator final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override
    {
        if (!input.contains(u'\r') && !input.contains(u'\n'))
            return Acceptable;
        QString line;
        line.reserve(input.size());
        int newPosition = position;
        for (qsizetype at = 0; at < input.size(); ++at) {
            const QChar character = input.at(at);
            if (character == u'\r' && at + 1 < input.size() && input.at(at + 1) == u'\n') {
                line += u' ';
                if (at + 1 < position)
                    --newPosition; // the pair became one character
                ++at;
            } else {
                line += (character == u'\r' || character == u'\n') ? QChar(u' ') : character;
            }
        }
        input = line;
        position = newPosition;
        return Acceptable;
    }
};

} // namespace

void holdOneLine(QLineEdit* box)
{
    box->setValidator(new OneLineValidator(box));
}

} // namespace toolkit
