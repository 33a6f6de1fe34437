/*
 * linova/Version.h - the version of the installed headers, plug-ins and device library.
 * The plug-ins' exports and records are the same in every 1.x; CHANGELOG.md lists changes.
 */
#ifndef LINOVA_VERSION_H
#define LINOVA_VERSION_H

#define LINOVA_VERSION_MAJOR 1
#define LINOVA_VERSION_MINOR 0
#define LINOVA_VERSION_PATCH 0
/* "1.0.0" */
#define LINOVA_VERSION_STRING "1.0.0"
/* major * 10000 + minor * 100 + patch, for #if comparisons */
#define LINOVA_VERSION (LINOVA_VERSION_MAJOR * 10000 + LINOVA_VERSION_MINOR * 100 + LINOVA_VERSION_PATCH)

#endif
