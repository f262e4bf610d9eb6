// Qt's own texts (standard buttons, the prompt's buttons, a text box's menu) in Chinese, like
// every other text of the program.
#pragma once

// Loads Qt's Chinese translation from Qt's translations folder into the application, whatever
// the system locale. False when it is not installed; Qt's texts then stay as Qt ships them.
bool InstallQtTranslations();
