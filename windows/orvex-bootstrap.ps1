# Orvex backend bootstrap.
#
# The Orvex shell runs this script in a console window when the user presses
# "Install" on the splash page:
#   powershell.exe -NoProfile -ExecutionPolicy Bypass -File orvex-bootstrap.ps1
#
# What it does, and nothing more:
#   1. looks for the backend program (orvex-backend.exe) in this script's
#      folder, then in the folder above it (the installation folder);
#   2. if it finds one, registers the logon task "Orvex Edge Widget" for the
#      current user that starts it at sign-in (allowed on battery power), and
#      starts the task once now;
#   3. if it finds none, says so and changes nothing.
# Every step is written to this console and to %LOCALAPPDATA%\Orvex\setup.log.
# Nothing is downloaded.

$ErrorActionPreference = 'Stop'

$TaskName = 'Orvex Edge Widget'
$BackendFileName = 'orvex-backend.exe'

$LogFolder = Join-Path $env:LOCALAPPDATA 'Orvex'
$LogFile = Join-Path $LogFolder 'setup.log'

function Write-Step([string] $Message) {
    $line = '[{0}] {1}' -f (Get-Date).ToUniversalTime().ToString('yyyy-MM-ddTHH:mm:ssZ'), $Message
    Write-Host $Message
    try {
        if (-not (Test-Path -LiteralPath $LogFolder)) {
            New-Item -ItemType Directory -Path $LogFolder -Force | Out-Null
        }
        Add-Content -LiteralPath $LogFile -Value $line -Encoding UTF8
    } catch {
        Write-Host "(could not write to $LogFile : $($_.Exception.Message))"
    }
}

function Wait-ForUser {
    # The shell opens one console at a time; it stays open until read.
    Write-Host ''
    Read-Host 'Press Enter to close this window' | Out-Null
}

Write-Step "Orvex backend setup started (script: $PSCommandPath)."
if ($env:ORVEX_PORT) {
    Write-Step "ORVEX_PORT is set to '$($env:ORVEX_PORT)'; the backend task itself is not given a port by this script."
}

$candidates = @(
    (Join-Path $PSScriptRoot $BackendFileName),
    (Join-Path (Split-Path -Parent $PSScriptRoot) $BackendFileName)
)
$backend = $null
foreach ($candidate in $candidates) {
    Write-Step "Looking for the backend at: $candidate"
    if (Test-Path -LiteralPath $candidate -PathType Leaf) {
        $backend = (Resolve-Path -LiteralPath $candidate).Path
        break
    }
}

if (-not $backend) {
    Write-Step "No backend program ($BackendFileName) was found beside this script."
    Write-Step 'Nothing was installed and no task was registered.'
    Write-Step "Install the Orvex backend so that $BackendFileName sits in this folder, then press the button again."
    Wait-ForUser
    exit 2
}

Write-Step "Found the backend: $backend"

try {
    $user = [System.Security.Principal.WindowsIdentity]::GetCurrent().Name
    $action = New-ScheduledTaskAction -Execute $backend -WorkingDirectory (Split-Path -Parent $backend)
    $trigger = New-ScheduledTaskTrigger -AtLogOn -User $user
    $settings = New-ScheduledTaskSettingsSet -AllowStartIfOnBatteries -DontStopIfGoingOnBatteries `
        -ExecutionTimeLimit ([TimeSpan]::Zero) -MultipleInstances IgnoreNew
    $principal = New-ScheduledTaskPrincipal -UserId $user -LogonType Interactive -RunLevel Limited

    Write-Step "Registering the logon task '$TaskName' for $user."
    Register-ScheduledTask -TaskName $TaskName -Action $action -Trigger $trigger -Settings $settings `
        -Principal $principal -Description 'Starts the Orvex dashboard backend at sign-in.' -Force | Out-Null
    Write-Step "The task '$TaskName' is registered."

    Write-Step "Starting the task '$TaskName' now."
    Start-ScheduledTask -TaskName $TaskName
    Write-Step 'The backend was started. The Orvex window will show the dashboard once it answers.'
} catch {
    Write-Step "Setup failed: $($_.Exception.Message)"
    Write-Step 'The task may be missing or incomplete. See the lines above for the step that failed.'
    Wait-ForUser
    exit 1
}

Write-Step 'Orvex backend setup finished.'
Wait-ForUser
exit 0
