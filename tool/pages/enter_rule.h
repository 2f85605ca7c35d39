// The pages' keyboard rule: a press of the Enter key is taken by the page and goes nowhere.
#pragma once

class QWidget;

// Applies the rule to the page window and every control in it.
void InstallEnterRule(QWidget* page);
