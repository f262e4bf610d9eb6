// The main window's tests' shared set-up: a folder of their own as the program's, the seams'
// doubles, the start-up the program installs before its main window loads; and after each test
// the forms, the finder, the about box and the window taken down.
#pragma once

#include "app/frmabout.h"
#include "app/frmmain.h"
#include "app/startup.h"
#include "finder/mapfind.h"
#include "records/recordforms.h"
#include "seamdoubles.h"
#include "store/catalogue.h"
#include "tempdatabase.h"

#include <memory>

class MainWindowFixture {
protected:
    void startFixture()
    {
        mFolder = std::make_unique<TempDatabase>(TempDatabase::Start::WithoutDatabase);
        mDoubles = std::make_unique<InstalledDoubles>();
        installStartup();
    }

    void endFixture()
    {
        for (const Category& category : Catalogue())
            delete LoadedCategoryForm(category);
        delete LoadedMapFind();
        delete LoadedAbout();
        mWindow.reset();
        mFolder.reset();
        mDoubles.reset();
    }

    QString databasePath() const { return mFolder->databasePath(); }
    void makeDatabase() { mFolder->createDatabase(); }
    void makeWindow() { mWindow = std::make_unique<frmMain>(); }

    std::unique_ptr<TempDatabase> mFolder;
    std::unique_ptr<InstalledDoubles> mDoubles;
    std::unique_ptr<frmMain> mWindow;
};
