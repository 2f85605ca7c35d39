// Red text on a control, as the pages draw their warnings and logs.
#pragma once

class QWidget;

// Nothing for a null widget.
void PaintTextRed(QWidget* widget);
