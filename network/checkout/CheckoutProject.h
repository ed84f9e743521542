#pragma once

#include "model/projects/Project.h"

#include <memory>

// A detached copy of a stored project, made from its stored dictionary for a check-out.
// It stays out of the class-wide tables of projects and job events, so it never takes the
// place of the live project or of its events.
class CheckoutProject : public Project
{
public:
    static const QString ArchiveClassName; // "CheckoutProject"

    static std::shared_ptr<CheckoutProject> copyOfProject(const Project &project);

    QString archiveClassName() const override { return ArchiveClassName; }
    static void registerArchiveClass();
};

using CheckoutProjectPtr = std::shared_ptr<CheckoutProject>;
