#!/usr/bin/env python3
"""The rules of the winget manifest schema 1.6.0 for a multi-file manifest folder.

    winget_manifest_rules.py FOLDER

FOLDER holds <id>.yaml (version), <id>.installer.yaml and <id>.locale.<locale>.yaml (default
locale) and sits at manifests/<first letter>/<publisher>/<package>/<version>. Prints one line per
broken rule and exits 1 when there is any. The rules are those of Microsoft's published schema
documents (manifest.version / .installer / .defaultLocale 1.6.0: required fields, enumerations,
patterns, lengths and counts) and of the multi-file form (the three files agree on identifier,
version and default locale); a field the schema does not know is refused too, so that a
misspelt one cannot pass unnoticed.
"""
import os
import re
import sys

import yaml

IDENTIFIER = re.compile(r'^[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}$')
VERSION = re.compile(r'^[^\\/:*?"<>|\x01-\x1f]+$')
LOCALE = re.compile(r'^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$')
URL = re.compile(r'^([Hh][Tt][Tt][Pp][Ss]?)://.+$')
SHA256 = re.compile(r'^[A-Fa-f0-9]{64}$')

INSTALLER_TYPES = {'msix', 'msi', 'appx', 'exe', 'zip', 'inno', 'nullsoft', 'wix', 'burn', 'pwa', 'portable'}
ARCHITECTURES = {'x86', 'x64', 'arm', 'arm64', 'neutral'}
RETURN_RESPONSES = {
    'packageInUse', 'packageInUseByApplication', 'installInProgress', 'fileInUse', 'missingDependency',
    'diskFull', 'insufficientMemory', 'invalidParameter', 'noNetwork', 'contactSupport',
    'rebootRequiredToFinish', 'rebootRequiredForInstall', 'rebootInitiated', 'cancelledByUser',
    'alreadyInstalled', 'downgrade', 'blockedByPolicy', 'systemNotSupported', 'custom'}
SWITCHES = {'Silent': 512, 'SilentWithProgress': 512, 'Interactive': 512, 'InstallLocation': 512, 'Log': 512,
            'Upgrade': 512, 'Custom': 2048}
ENTRY_FIELDS = {'DisplayName': 256, 'Publisher': 256, 'DisplayVersion': 128, 'ProductCode': 255,
                'UpgradeCode': 255, 'InstallerType': None}

# Fields an installer node may carry, which may also stand at the root as defaults for every node.
INSTALLER_NODE = {
    'InstallerLocale', 'Platform', 'MinimumOSVersion', 'Architecture', 'InstallerType', 'NestedInstallerType',
    'NestedInstallerFiles', 'Scope', 'InstallerUrl', 'InstallerSha256', 'SignatureSha256', 'InstallModes',
    'InstallerSwitches', 'InstallerSuccessCodes', 'ExpectedReturnCodes', 'UpgradeBehavior', 'Commands',
    'Protocols', 'FileExtensions', 'Dependencies', 'PackageFamilyName', 'ProductCode', 'Capabilities',
    'RestrictedCapabilities', 'Markets', 'InstallerAbortsTerminal', 'ReleaseDate', 'InstallLocationRequired',
    'RequireExplicitUpgrade', 'DisplayInstallWarnings', 'UnsupportedOSArchitectures', 'UnsupportedArguments',
    'AppsAndFeaturesEntries', 'ElevationRequirement', 'InstallationMetadata', 'DownloadCommandProhibited'}
INSTALLER_ROOT = (INSTALLER_NODE - {'Architecture', 'InstallerUrl', 'InstallerSha256', 'SignatureSha256'}) | {
    'PackageIdentifier', 'PackageVersion', 'Channel', 'Installers', 'ManifestType', 'ManifestVersion'}
VERSION_FIELDS = {'PackageIdentifier', 'PackageVersion', 'DefaultLocale', 'ManifestType', 'ManifestVersion'}
LOCALE_FIELDS = {
    'PackageIdentifier', 'PackageVersion', 'PackageLocale', 'Publisher', 'PublisherUrl', 'PublisherSupportUrl',
    'PrivacyUrl', 'Author', 'PackageName', 'PackageUrl', 'License', 'LicenseUrl', 'Copyright', 'CopyrightUrl',
    'ShortDescription', 'Description', 'Moniker', 'Tags', 'Agreements', 'ReleaseNotes', 'ReleaseNotesUrl',
    'PurchaseUrl', 'InstallationNotes', 'Documentations', 'Icons', 'ManifestType', 'ManifestVersion'}
LOCALE_URLS = {'PublisherUrl', 'PublisherSupportUrl', 'PrivacyUrl', 'PackageUrl', 'LicenseUrl', 'CopyrightUrl',
               'ReleaseNotesUrl', 'PurchaseUrl'}


class Check:
    def __init__(self):
        self.problems = []

    def fail(self, where, text):
        self.problems.append(f'{where}: {text}')

    def known(self, where, node, fields):
        for key in node:
            if key not in fields:
                self.fail(where, f'{key} is no field of the schema')

    def required(self, where, node, fields):
        for key in fields:
            if node.get(key) in (None, ''):
                self.fail(where, f'{key} is required')

    def text(self, where, value, low=1, high=None, pattern=None):
        if not isinstance(value, str):
            self.fail(where, f'{value!r} is not text')
        elif len(value) < low or (high and len(value) > high):
            self.fail(where, f'{value!r} is not {low} to {high} characters long')
        elif pattern and not pattern.match(value):
            self.fail(where, f'{value!r} does not match {pattern.pattern}')

    def one_of(self, where, value, allowed):
        if value not in allowed:
            self.fail(where, f'{value!r} is none of {sorted(allowed)}')

    def common(self, name, m, manifest_type):
        self.text(f'{name} PackageIdentifier', m.get('PackageIdentifier'), 1, 128, IDENTIFIER)
        self.text(f'{name} PackageVersion', m.get('PackageVersion'), 1, 128, VERSION)
        if m.get('ManifestType') != manifest_type:
            self.fail(name, f'ManifestType must be {manifest_type}')
        if m.get('ManifestVersion') != '1.6.0':
            self.fail(name, 'ManifestVersion must be 1.6.0')

    def installer_fields(self, where, node):
        if 'InstallerType' in node:
            self.one_of(f'{where} InstallerType', node['InstallerType'], INSTALLER_TYPES)
        if 'InstallerLocale' in node:
            self.text(f'{where} InstallerLocale', node['InstallerLocale'], 1, 20, LOCALE)
        if 'Scope' in node:
            self.one_of(f'{where} Scope', node['Scope'], {'user', 'machine'})
        modes = node.get('InstallModes', [])
        if len(modes) > 3 or len(set(modes)) != len(modes):
            self.fail(f'{where} InstallModes', 'at most 3, each once')
        for mode in modes:
            self.one_of(f'{where} InstallModes', mode, {'interactive', 'silent', 'silentWithProgress'})
        switches = node.get('InstallerSwitches', {})
        self.known(f'{where} InstallerSwitches', switches, SWITCHES)
        for key, value in switches.items():
            self.text(f'{where} InstallerSwitches {key}', value, 1, SWITCHES.get(key))
        if '<LOGPATH>' not in switches.get('Log', '<LOGPATH>'):
            self.fail(f'{where} InstallerSwitches Log', 'has no <LOGPATH> token')
        if '<INSTALLPATH>' not in switches.get('InstallLocation', '<INSTALLPATH>'):
            self.fail(f'{where} InstallerSwitches InstallLocation', 'has no <INSTALLPATH> token')
        codes = node.get('ExpectedReturnCodes', [])
        if len(codes) > 128:
            self.fail(f'{where} ExpectedReturnCodes', 'more than 128')
        seen = set()
        for entry in codes:
            self.known(f'{where} ExpectedReturnCodes', entry,
                       {'InstallerReturnCode', 'ReturnResponse', 'ReturnResponseUrl'})
            code = entry.get('InstallerReturnCode')
            if not isinstance(code, int) or isinstance(code, bool) or code == 0 or not -2**31 <= code <= 2**32 - 1:
                self.fail(f'{where} ExpectedReturnCodes', f'{code!r} is no non-zero exit code')
            if code in seen:
                self.fail(f'{where} ExpectedReturnCodes', f'{code!r} is given twice')
            seen.add(code)
            self.one_of(f'{where} ExpectedReturnCodes {code}', entry.get('ReturnResponse'), RETURN_RESPONSES)
        if 'UpgradeBehavior' in node:
            self.one_of(f'{where} UpgradeBehavior', node['UpgradeBehavior'], {'install', 'uninstallPrevious', 'deny'})
        if 'ElevationRequirement' in node:
            self.one_of(f'{where} ElevationRequirement', node['ElevationRequirement'],
                        {'elevationRequired', 'elevationProhibited', 'elevatesSelf'})
        if 'ProductCode' in node:
            self.text(f'{where} ProductCode', node['ProductCode'], 1, 255)
        entries = node.get('AppsAndFeaturesEntries', [])
        if len(entries) > 128:
            self.fail(f'{where} AppsAndFeaturesEntries', 'more than 128')
        for entry in entries:
            self.known(f'{where} AppsAndFeaturesEntries', entry, ENTRY_FIELDS)
            for key, high in ENTRY_FIELDS.items():
                if key == 'InstallerType' and key in entry:
                    self.one_of(f'{where} AppsAndFeaturesEntries {key}', entry[key], INSTALLER_TYPES)
                elif key in entry:
                    self.text(f'{where} AppsAndFeaturesEntries {key}', entry[key], 1, high)


def main(folder):
    check = Check()
    files = sorted(os.listdir(folder))
    version_files = [f for f in files if f.endswith('.yaml') and f.count('.') == 2]
    if len(version_files) != 1:
        print(f'{folder}: one version manifest <id>.yaml expected, found {version_files}')
        return 1
    ident = version_files[0][:-len('.yaml')]
    version = yaml.safe_load(open(os.path.join(folder, version_files[0]), encoding='utf-8'))
    check.known('version', version, VERSION_FIELDS)
    check.required('version', version, VERSION_FIELDS)
    check.common('version', version, 'version')
    locale = version.get('DefaultLocale', '')
    check.text('version DefaultLocale', locale, 1, 20, LOCALE)
    expected = {f'{ident}.yaml', f'{ident}.installer.yaml', f'{ident}.locale.{locale}.yaml'}
    if set(files) != expected:
        check.fail(folder, f'holds {files}, expected {sorted(expected)}')
        print('\n'.join(check.problems))
        return 1
    if version.get('PackageIdentifier') != ident:
        check.fail('version', 'the file is not named after PackageIdentifier')
    publisher, _, package = ident.partition('.')
    parts = os.path.abspath(folder).split(os.sep)
    if parts[-5:] != ['manifests', publisher[0].lower(), publisher, package, str(version.get('PackageVersion'))]:
        check.fail(folder, 'is not manifests/<letter>/<publisher>/<package>/<version>')

    installer = yaml.safe_load(open(os.path.join(folder, f'{ident}.installer.yaml'), encoding='utf-8'))
    check.known('installer', installer, INSTALLER_ROOT)
    check.required('installer', installer, ['PackageIdentifier', 'PackageVersion', 'Installers', 'ManifestType',
                                            'ManifestVersion'])
    check.common('installer', installer, 'installer')
    check.installer_fields('installer', installer)
    nodes = installer.get('Installers') or []
    if not 1 <= len(nodes) <= 1024:
        check.fail('installer Installers', 'needs 1 to 1024 installers')
    for i, node in enumerate(nodes):
        where = f'installer Installers[{i}]'
        check.known(where, node, INSTALLER_NODE)
        check.required(where, node, ['Architecture', 'InstallerUrl', 'InstallerSha256'])
        check.one_of(f'{where} Architecture', node.get('Architecture'), ARCHITECTURES)
        check.text(f'{where} InstallerUrl', node.get('InstallerUrl'), 1, 2048, URL)
        check.text(f'{where} InstallerSha256', node.get('InstallerSha256'), 64, 64, SHA256)
        check.installer_fields(where, node)
        if 'InstallerType' not in node and 'InstallerType' not in installer:
            check.fail(where, 'InstallerType is required at the root or in the installer')

    default = yaml.safe_load(open(os.path.join(folder, f'{ident}.locale.{locale}.yaml'), encoding='utf-8'))
    check.known('defaultLocale', default, LOCALE_FIELDS)
    check.required('defaultLocale', default, ['PackageIdentifier', 'PackageVersion', 'PackageLocale', 'Publisher',
                                              'PackageName', 'License', 'ShortDescription', 'ManifestType',
                                              'ManifestVersion'])
    check.common('defaultLocale', default, 'defaultLocale')
    check.text('defaultLocale Publisher', default.get('Publisher'), 2, 256)
    check.text('defaultLocale PackageName', default.get('PackageName'), 2, 256)
    check.text('defaultLocale License', default.get('License'), 3, 512)
    check.text('defaultLocale ShortDescription', default.get('ShortDescription'), 3, 256)
    for key in LOCALE_URLS & set(default):
        check.text(f'defaultLocale {key}', default[key], 1, 2048, URL)
    if default.get('PackageLocale') != locale:
        check.fail('defaultLocale', 'PackageLocale is not the DefaultLocale of the version manifest')

    for name, m in (('installer', installer), ('defaultLocale', default)):
        for key in ('PackageIdentifier', 'PackageVersion'):
            if m.get(key) != version.get(key):
                check.fail(name, f'{key} differs from the version manifest')
    if check.problems:
        print('\n'.join(check.problems))
    return 1 if check.problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
